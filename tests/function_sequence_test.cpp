// Function sequences ("|H" ... "M"): filler pairs and mode escapes before
// the space, every type byte, special character 6, characters of the DEC
// character sets, and hidden text with the search for its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

using namespace std::string_literals;
namespace so = dxt::so;
using dxt::seq;

struct SequenceCase {
    const char *name;
    std::string content;
    Lines expected;  // before the end of the document
};

class FunctionSequences
    : public DecoderTest,
      public ::testing::WithParamInterface<std::tuple<SequenceCase, Gen, size_t>> {};

TEST_P(FunctionSequences, Calls) {
    const auto &[c, gen, cut] = GetParam();
    EXPECT_EQ(run(doc(gen, c.content, cut)), seq(c.expected, so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(
    Types, FunctionSequences,
    ::testing::Combine(
        ::testing::Values(
            SequenceCase{"Special6", "|H  xyzMq", seq(so::special(6), so::chr('q'))},
            SequenceCase{"Special6WithNothingBeforeM", "|H  Mq", seq(so::special(6), so::chr('q'))},
            SequenceCase{"TypesThatSkipToM", "a|H !x|JyMb|H \"xMc|H $x{#Md|H 5xMe",
                         so::text("abcde")},
            SequenceCase{"FirstMEndsTheSkip", "|H !xMyMz", so::text("yMz")},
            SequenceCase{"Type1SkipsNothing", "|H 1abc", so::text("abc")},
            SequenceCase{"OtherTypesSkipNothing",
                         "|H 0abc|H Xdef|H Mghi|H\x7F"
                         "jkl",
                         so::text("abcdefghijkl")},
            SequenceCase{"NoSpaceBeforeTheType", "|HXq|H!Mr", so::text("qMr")},
            SequenceCase{"FillerPairBeforeTheSpace", "|H@\0 !abcMq"s, so::text("q")},
            SequenceCase{"AnyByteAfterTheFillerAt", "|H@x !abcMq", so::text("q")},
            SequenceCase{"ModeEscapesBeforeTheSpace", "|H{%{# !Mq",
                         seq(so::attr(4, 1), so::attr(2, 1), so::chr('q'))},
            SequenceCase{"LookAheadOfAModeEscapeBeforeTheSpace", "|H{) 1q",
                         seq(so::attr(11, 1), so::chr('q'))},
            SequenceCase{"FillerPairAfterTheEscapes", "|H{%@\0 !Mq"s,
                         seq(so::attr(4, 1), so::chr('q'))},
            SequenceCase{"FillerPairBeforeTheType", "|H @\0 Mq"s,
                         seq(so::special(6), so::chr('q'))},
            SequenceCase{"EscapeThenNoSpace", "|H{%xq", seq(so::attr(4, 1), so::chr('q'))},
            SequenceCase{"Set2", "|H 2dMq", seq(so::chr(0x84), so::chr('q'))},
            SequenceCase{"Set2Bar", "|H 2|<Mq", seq(so::chr(0x81), so::chr('q'))},
            SequenceCase{"Set3Bar", "|H 3|>Mq", seq(so::chr(0x19), so::chr('q'))},
            SequenceCase{"Set4", "|H 4qMz", seq(so::chr(0xC4), so::chr('z'))},
            SequenceCase{"Set4Filler", "|H 4@\0jM"s, {so::chr(0xD9)}},
            SequenceCase{"FillerBeforeTheSetDigit",
                         "|H @\0"
                         "2dM"s,
                         {so::chr(0x84)}},
            // 0 and 0x7E are never delivered.
            SequenceCase{"NoCharacter", "a|H 2 Mb|H 4AMc", so::text("abc")},
            SequenceCase{"TildeNotDelivered", "a|H 3HMb", so::text("ab")},
            SequenceCase{"ControlCharacterDelivered", "|H 2'M|H 2\\M",
                         seq(so::chr(0x1B), so::chr(0x9A))},
            SequenceCase{"EndAfterTheLead", "a|H", so::text("a")},
            SequenceCase{"EndAfterTheSpace", "a|H ", so::text("a")},
            SequenceCase{"EndInsideTheSkip", "a|H  xyz", seq(so::chr('a'), so::special(6))},
            SequenceCase{"EndAfterTheSetDigit", "a|H 2", so::text("a")},
            // Hidden text.
            SequenceCase{"Hidden", "a|H #3|Mhidden|J|H $3|Mb", so::text("ab")},
            SequenceCase{"HiddenRulerAndControls", "|H #3|M|N5DO{#x|I|H 2dM|H $3|Mb",
                         so::text("b")},
            SequenceCase{"HiddenFillerBeforeTheType", "|H @\0#3|Mhid|H $3|Mb"s, so::text("b")},
            SequenceCase{"HiddenOtherCloseIsNoClose", "a|H #3|Mx|Ky|H $4|Mz|H $3|Mb",
                         so::text("ab")},
            // The three bytes after a bar that are not "H $" are searched
            // again: the second bar starts the close.
            SequenceCase{"HiddenBarBeforeTheClose", "a|H #3|M||H $3|Mb", so::text("ab")},
            // "|H $" followed by anything but "3|M": the search goes on after
            // those three bytes, which are not searched again.
            SequenceCase{"HiddenCloseCutShort", "a|H #3|M|H $|H $3|Mb", so::text("a")},
            SequenceCase{"HiddenUnclosed", "a|H #3|Mb|Jc", so::text("a")},
            SequenceCase{"NotHidden", "|H #4|Mx", so::text("x")},
            SequenceCase{"NotHiddenSkipsToTheFirstM", "|H #3|xMy", so::text("y")},
            SequenceCase{"LoneCloseIsPassedOver", "a|H $3|Mb", so::text("ab")}),
        ::testing::Values(Gen::Dx30, Gen::Dx31),
        ::testing::Values(size_t{0}, size_t{1}, size_t{3})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param)) +
               "Cut" + std::to_string(std::get<2>(info.param));
    });

TEST_F(DecoderTest, FunctionSequence_HiddenTextLeavesNoTrace) {
    // A ruler and attributes inside hidden text change nothing: no ruler
    // is remembered and no attribute is on.
    Session s(doc(Gen::Dx30, "|H #3|M|N5DO{#{%|H $3|Mab|Jcd", 4),
              dxt::SessionOptions{UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.read_call(), seq(so::text("ab"), so::brk(1)));
    DxSave st = s.state();
    EXPECT_EQ(st.rulerPos, 0u);
    EXPECT_EQ(st.attr2On, 0);
    EXPECT_EQ(st.attr4On, 0);
    EXPECT_EQ(st.leftIndent, 0);
    EXPECT_EQ(s.read_call(), seq(so::text("cd"), so::brk(2)));
}

TEST_F(DecoderTest, FunctionSequence_ModeEscapeBeforeTheSpaceInTheTabContext) {
    // After a tab, "{#" before the space is only noted.
    EXPECT_EQ(run(doc(Gen::Dx30, "|I|H{# 1x")), seq(so::special(1), so::chr('x'), so::brk(2)));
    Session s(doc(Gen::Dx30, "|I|H{# 1x"));
    ASSERT_EQ(s.open(), 0);
    s.read_to_end();
    EXPECT_EQ(s.state().attr2On, 0);
}

}  // namespace
}  // namespace dxdec
