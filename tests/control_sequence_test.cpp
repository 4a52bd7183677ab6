// The lead bytes "{" and "|": filler pairs between a lead byte and what
// follows, the dispatch on the letter, the letters that are dropped, and the
// place of a ruler record that later calls read again.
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

struct ControlCase {
    const char *name;
    std::string content;
    Lines expected;  // before the end of the document
};

class Controls : public DecoderTest,
                 public ::testing::WithParamInterface<std::tuple<ControlCase, size_t>> {};

// DX 3.0 only: the bodies hold CR, LF and NUL as content.
TEST_P(Controls, Dx30) {
    const auto &[c, cut] = GetParam();
    EXPECT_EQ(run(doc(Gen::Dx30, c.content, cut)), seq(c.expected, so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(
    LeadBytes, Controls,
    ::testing::Combine(
        ::testing::Values(ControlCase{"AtAfterBraceIsText", "{@A", so::text("@A")},
                          ControlCase{"AtAfterBraceThenLeadByte", "{@|Jx",
                                      seq(so::chr('@'), so::brk(1), so::chr('x'))},
                          ControlCase{"FillerPairBeforeModeCode", "{@\0%x"s,
                                      seq(so::attr(4, 1), so::chr('x'))},
                          ControlCase{"FillerPairBeforeLookAhead", "{@\0)ab"s,
                                      seq(so::attr(11, 1), so::text("ab"))},
                          ControlCase{"UnknownModeCode", "{zq", so::text("q")},
                          ControlCase{"FillerPairBeforeUnknownCode", "{@\0zq"s, so::text("q")},
                          ControlCase{"BraceAtTheEnd", "a{", so::text("a")},
                          ControlCase{"BraceAtSignAtTheEnd", "a{@", so::text("a@")},
                          ControlCase{"FillerPairBeforeLetter", "a|@\0Jb"s,
                                      seq(so::chr('a'), so::brk(1), so::chr('b'))},
                          ControlCase{"LineEndBeforeLetter", "a|\r\nJb",
                                      seq(so::chr('a'), so::brk(1), so::chr('b'))},
                          ControlCase{"AtAfterBarIsText", "|@J", so::text("@J")},
                          ControlCase{"AtAfterBarThenLeadByte", "|@{%x",
                                      seq(so::chr('@'), so::attr(4, 1), so::chr('x'))},
                          // Only one filler pair: the second makes the letter "@" or CR,
                          // which is dropped, and "J" comes as text.
                          ControlCase{"SecondFillerPairIsNoLetter", "|@\0@\0J"s, so::text("J")},
                          ControlCase{"SecondLineEndIsNoLetter", "|\r\n\r\nJ", so::text("J")},
                          ControlCase{"FillerPairThenLineEnd", "|@\0\r\nJ"s, so::text("J")},
                          ControlCase{"DroppedLetters", "a|Mb|Kc|Od|Ae", so::text("abcde")},
                          ControlCase{"LeadBytesAsLetters", "||a|{#b", so::text("a#b")},
                          ControlCase{"BarAtTheEnd", "a|", so::text("a")},
                          ControlCase{"BarAtSignAtTheEnd", "a|@", so::text("a@")},
                          ControlCase{"BarFillerAtTheEnd", "a|@\0"s, so::text("a")}),
        ::testing::Values(size_t{0}, size_t{1}, size_t{2})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "Cut" +
               std::to_string(std::get<1>(info.param));
    });

TEST_F(DecoderTest, ControlSequence_LineEndsOfDx31AroundTheLetter) {
    // The reader drops one line end per byte; a second one right after it
    // reaches the control as CR LF, which it passes over like in DX 3.0.
    EXPECT_EQ(run(doc_body(Gen::Dx31, dxt::bytes("a|\r\nJb"))),
              seq(so::chr('a'), so::brk(1), so::chr('b'), so::brk(2)));
    EXPECT_EQ(run(doc_body(Gen::Dx31, dxt::bytes("a|\r\n\r\nJb"))),
              seq(so::chr('a'), so::brk(1), so::chr('b'), so::brk(2)));
    EXPECT_EQ(run(doc_body(Gen::Dx31, dxt::bytes("a|\r\n\r\n\r\nJb"))),
              seq(so::chr('a'), so::brk(1), so::chr('b'), so::brk(2)));
    // Four: the letter is CR and is dropped; "J" is text.
    EXPECT_EQ(run(doc_body(Gen::Dx31, dxt::bytes("a|\r\n\r\n\r\n\r\nJb"))),
              seq(so::text("aJb"), so::brk(2)));
}

struct RulerPlace {
    const char *name;
    Bytes document;
    uint32_t rulerPos;
    int rulerRecCount;
};

class RulerRecord : public DecoderTest, public ::testing::WithParamInterface<RulerPlace> {};

TEST_P(RulerRecord, RemembersWhereTheRulerStarts) {
    const RulerPlace &c = GetParam();
    Session s(c.document, dxt::SessionOptions{UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    const Lines ruler = {so::spacing(240), so::tabs_begin(), so::tabs_end(), so::margins(),
                         so::indents(720, 0, 720)};
    EXPECT_EQ(s.read_call(), seq(so::text("ab"), ruler, so::text("cd"), so::brk(1)));
    EXPECT_EQ(s.state().rulerPos, c.rulerPos);
    EXPECT_EQ(s.state().rulerRecCount, c.rulerRecCount);
    // A later call reads the ruler again before its first character.
    EXPECT_EQ(s.read_call(), seq(ruler, so::text("ef"), so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(
    Framing, RulerRecord,
    ::testing::Values(
        // 118, two length bytes, "ab|N": the position after "N"; 13 bytes in
        // the record, 4 taken.
        RulerPlace{"OneRecord", doc30_records({"ab|N5DOcd|Jef"}), 124, 9},
        // The record ends right after "N": the position is on the next
        // record's length, and the count is 0.
        RulerPlace{"RecordEndsAfterTheLetter", doc30_records({"ab|N", "5DOcd|Jef"}), 124, 0},
        RulerPlace{"LetterStartsARecord", doc30_records({"ab|", "N5DOcd|Jef"}), 126, 9},
        RulerPlace{"FillerPairBeforeTheLetter", doc30_records({"ab|@\0N5DOcd|Jef"s}), 126, 9},
        RulerPlace{"LineEndBeforeTheLetter", doc30_records({"ab|\r", "\nN5DOcd|Jef"}), 128, 9},
        RulerPlace{"Dx31", doc_body(Gen::Dx31, dxt::bytes("ab|N5DOcd|Jef")), 122, 0},
        RulerPlace{"Dx31LineEndBeforeTheLetter",
                   doc_body(Gen::Dx31, dxt::bytes("ab|\r\nN5DOcd|Jef")), 124, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DecoderTest, ControlSequence_OnlyTheLastRulerIsRemembered) {
    auto calls = run_calls(doc(Gen::Dx30, "|N5DO|N8CO|N3IOab|Jcd", 5), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], seq(so::tabs_begin(), so::tabs_end(), so::margins(),
                            so::indents(720, 0, 1152), so::text("cd"), so::brk(2)));
}

}  // namespace
}  // namespace dxdec
