// Keyword commands and the "|L" control: what "|L" does in each announcement
// state, the commands for horizontal pitch, vertical pitch and
// justification, the scan for their number, and the look-ahead that
// consumes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

namespace so = dxt::so;
using dxt::seq;

// One document and what it must decode to. The expected calls leave out the break that ends the
// document, because the test adds it for every case.
struct CommandCase {
    // Becomes the first part of the googletest name, so it must hold only letters, digits or
    // underscores and differ from the other cases.
    const char *name;
    std::string content;
    Lines expected;  // before the end of the document
    // The DX_LOOK_ value in force after the whole document is read, not right after the command:
    // "AfterACommandSilent" ends in DX_LOOK_NONE because its "{*" lifts the silence.
    int lookAheadAfter;
};

// Runs each case six times, for two generations and three cuts. One expected list serves all six,
// so neither the framing nor a record boundary inside a sequence may change the calls.
class KeywordCommands : public DecoderTest,
                        public ::testing::WithParamInterface<std::tuple<CommandCase, Gen, size_t>> {
};

// Reads the document to its end and compares the calls, joined across read calls, as one list;
// where a read call stops therefore does not matter here.
TEST_P(KeywordCommands, Calls) {
    // The names bind by position and must keep the order of the tuple in the fixture and of the
    // value lists in Combine.
    const auto &[c, gen, cut] = GetParam();
    Session s(doc(gen, c.content, cut));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxt::flat(s.read_to_end()), seq(c.expected, so::brk(2)));
    EXPECT_EQ(s.state().lookAheadState, c.lookAheadAfter);
}

// "{)" right before "|L" announces a command.
#define CMD(word) "{)|L{(" word "|L"

// The character after "{" is the escape code itself: "(" is 40, ")" 41, "*" 42 and "+" 43.
// Expected pitches are 240 / n and expected spacings 1440 / n: 12 gives 20, 8 gives 180. A number
// of 0 or 25, or none, yields no call, yet the command text is still consumed and the state still
// becomes silenced. "123" is taken as 12 and then 3, so the result is 240 / 3 = 80. In "1|x2" the
// bar also ends the run, which leaves 2 and gives 120.
INSTANTIATE_TEST_SUITE_P(
    States, KeywordCommands,
    ::testing::Combine(
        ::testing::Values(
            // "|L" with nothing announced: special character 4, except in
            // mode 39 outside the tab context.
            CommandCase{"Special4", "a|Lb", seq(so::chr('a'), so::special(4), so::chr('b')),
                        DX_LOOK_NONE},
            CommandCase{"SilentInMode39", "{'a|Lb", so::text("ab"), DX_LOOK_NONE},
            CommandCase{"Special4InMode39AfterATab", "|I{'a|Lb",
                        seq(so::special(1), so::chr('a'), so::special(4), so::chr('b')),
                        DX_LOOK_NONE},
            CommandCase{"Special4AfterAlignment3", "{+|J|Lb",
                        seq(so::align(3), so::special(4), so::chr('b')), DX_LOOK_CENTRED},
            CommandCase{"IgnoredAfterCode43", "{+|L|La|Lb", so::text("ab"), DX_LOOK_SILENCED},
            CommandCase{"Special4AgainAfterCode42", "{+|L|La{*|Lb",
                        seq(so::chr('a'), so::special(4), so::chr('b')), DX_LOOK_NONE},
            // Commands.
            CommandCase{"HorizontalPitch", CMD("horizontal_pitch 12") "x",
                        seq(so::pitch(20), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"VerticalPitch", CMD("vertical_pitch 8") "x",
                        seq(so::spacing(180), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"UpperCase", CMD("VERTICAL_PITCH 8") "x",
                        seq(so::spacing(180), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"MixedCase", CMD("HoRiZoNtAl_PiTcH 3") "x",
                        seq(so::pitch(80), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"OnlyTheTestedPlacesCount", CMD("horXXXXXXX_p 5") "x",
                        seq(so::pitch(48), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"OneDigitBeforeTheClose", CMD("horizontal_pitch7") "x",
                        seq(so::pitch(34), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"Pitch1", CMD("horizontal_pitch 1") "x", seq(so::pitch(240), so::chr('x')),
                        DX_LOOK_SILENCED},
            CommandCase{"Pitch20", CMD("vertical_pitch 20") "x", seq(so::spacing(72), so::chr('x')),
                        DX_LOOK_SILENCED},
            CommandCase{"Pitch0", CMD("horizontal_pitch 0") "x", so::text("x"), DX_LOOK_SILENCED},
            CommandCase{"Pitch25", CMD("vertical_pitch 25") "x", so::text("x"), DX_LOOK_SILENCED},
            CommandCase{"NoDigits", CMD("horizontal_pitch") "x", so::text("x"), DX_LOOK_SILENCED},
            // Digits are taken in pairs; the last run before the close counts.
            CommandCase{"ThreeDigits", CMD("horizontal_pitch 123") "x",
                        seq(so::pitch(80), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"LastRunCounts", CMD("horizontal_pitch 12 5") "x",
                        seq(so::pitch(48), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"LastPairCounts", CMD("horizontal_pitch 5 16") "x",
                        seq(so::pitch(15), so::chr('x')), DX_LOOK_SILENCED},
            // A bar not followed by "L" drops the byte after it.
            CommandCase{"BarDropsTheNextByte", CMD("horizontal_pitch 1|x2") "x",
                        seq(so::pitch(120), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"BarDropsADigit", CMD("horizontal_pitch 1|2") "x",
                        seq(so::pitch(240), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"JustifyOn", CMD("justify_on") "x", seq(so::align(4), so::chr('x')),
                        DX_LOOK_SILENCED},
            CommandCase{"JustifyOff", CMD("justify_off") "x", so::text("x"), DX_LOOK_SILENCED},
            CommandCase{"OtherWord", CMD("something 5") "x", so::text("x"), DX_LOOK_SILENCED},
            CommandCase{"CommandInMode39", "{'" CMD("horizontal_pitch 12") "x",
                        seq(so::pitch(20), so::chr('x')), DX_LOOK_SILENCED},
            CommandCase{"UnclosedCommand",
                        "{)|L{(vertical_pitch 6 and more",
                        {so::spacing(240)},
                        DX_LOOK_SILENCED},
            // Not a command: only the state changes, the bytes are decoded.
            CommandCase{"NotACommand", "{)|Lab|Lc", so::text("abc"), DX_LOOK_SILENCED},
            CommandCase{"NotACommandShortOfData", "{)|L{", {}, DX_LOOK_SILENCED},
            CommandCase{"AfterACommandSilent", CMD("horizontal_pitch 2") "|La{*|Lb",
                        seq(so::pitch(120), so::chr('a'), so::special(4), so::chr('b')),
                        DX_LOOK_NONE}),
        ::testing::Values(Gen::Dx30, Gen::Dx31),
        ::testing::Values(size_t{0}, size_t{1}, size_t{4})),
    [](const auto &info) {
        // Generation and cut have to be in the name: the case name alone would occur six times,
        // and googletest rejects duplicates.
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param)) +
               "Cut" + std::to_string(std::get<2>(info.param));
    });

#undef CMD

// The spacing is 1440 / n with the fraction dropped: 7 gives 205 (from 205.7) and 19 gives 75
// (from 75.8).
TEST_F(DecoderTest, KeywordCommand_VerticalPitchSetsTheLineSpacing) {
    for (auto [n, twips] :
         std::vector<std::pair<int, int>>{{1, 1440}, {6, 240}, {7, 205}, {19, 75}}) {
        Session s(doc(Gen::Dx30, "{)|L{(vertical_pitch " + std::to_string(n) + "|L"));
        ASSERT_EQ(s.open(), 0);
        EXPECT_EQ(dxt::flat(s.read_to_end()), seq(so::spacing(twips), so::brk(2))) << n;
        // The value must reach the checkpoint record as well as the call, so that a restored
        // instance has the same spacing.
        EXPECT_EQ(s.state().lineSpacing, twips) << n;
    }
}

TEST_F(DecoderTest, KeywordCommand_HorizontalPitchValues) {
    // Entry n - 1 is 240 / n with the fraction dropped: 7 gives 34, 11 gives 21, and 19 and 20
    // both give 12.
    const int values[] = {240, 120, 80, 60, 48, 40, 34, 30, 26, 24,
                          21,  20,  18, 17, 16, 15, 14, 13, 12, 12};
    // The upper bound must match the length of the table; a further pitch needs its own entry.
    for (int n = 1; n <= 20; ++n) {
        EXPECT_EQ(run(doc(Gen::Dx31, "{)|L{(horizontal_pitch " + std::to_string(n) + "|L")),
                  seq(so::pitch(values[n - 1]), so::brk(2)))
            << n;
    }
}

// Justification is sent as alignment 4 but not recorded in curAlign, unlike alignment 3 from
// "{+|J", which is stored there.
TEST_F(DecoderTest, KeywordCommand_JustifyLeavesTheAlignmentState) {
    Session s(doc(Gen::Dx30, "{)|L{(justify_on|L"));
    ASSERT_EQ(s.open(), 0);
    // The calls are dropped here because the "JustifyOn" case already checks them; only the state
    // left behind matters.
    s.read_to_end();
    EXPECT_EQ(s.state().curAlign, 0);
}

// After the announcing "|L" only 27 bytes remain, so a look-ahead of 30 also meets the end of the
// data and has to give back just what it got.
TEST_F(DecoderTest, KeywordCommand_LookAheadIsGivenBackExactly) {
    // The look-ahead of 30 bytes crosses records; the command is then read
    // from the byte after "|L" with the record count in step.
    const std::string content = "{)|L{(horizontal_pitch 4|Lafter";
    // A cut of 1 puts a boundary between all bytes, 2 lets the boundaries fall between the leading
    // two-byte sequences, 5 splits "{(", 6 falls right behind it, and 29 splits the text "after".
    for (size_t cut : {1, 2, 5, 6, 29}) {
        // Pitch 4 gives 240 / 4 = 60. A byte lost or repeated when the look-ahead is undone would
        // show up in the number or in the text that follows.
        EXPECT_EQ(run(doc(Gen::Dx30, content, cut)),
                  seq(so::pitch(60), so::text("after"), so::brk(2)))
            << cut;
    }
}

}  // namespace
}  // namespace dxdec
