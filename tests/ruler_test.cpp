// Ruler records ("|N" ... "O") read by VwStreamRead: the layout calls in
// their exact order, the layout left in the checkpoint record, and the same
// ruler read again at the start of the next read call.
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

struct RulerCase {
    const char *name;
    std::string items;  // after "|N"
    Lines expected;     // the ruler's calls
};

class RulerItems : public DecoderTest,
                   public ::testing::WithParamInterface<std::tuple<RulerCase, Gen>> {};

TEST_P(RulerItems, SendsTheLayoutInOrder) {
    const auto &[c, gen] = GetParam();
    // Cut into records or lines of one and of three bytes, the ruler reads
    // the same.
    for (size_t cut : {0, 1, 3}) {
        EXPECT_EQ(run(doc(gen, "|N" + c.items, cut)), seq(c.expected, so::brk(2))) << "cut " << cut;
    }
}

const Lines kEmptyTabs = {so::tabs_begin(), so::tabs_end(), so::margins()};

INSTANTIATE_TEST_SUITE_P(
    Letters, RulerItems,
    ::testing::Combine(
        ::testing::Values(
            // "4?" is 4 x 16 + 15 = 79, "10" is 16.
            RulerCase{"LeftRightAndStop",
                      "5D4?E10CO",
                      {so::spacing(240), so::align(1), so::tabs_begin(), so::tab(1, 2304),
                       so::tabs_end(), so::margins(), so::indents(720, 0, 720)}},
            RulerCase{"Empty", "O", kEmptyTabs},
            RulerCase{"HangingIndent",
                      "5D8HO",
                      {so::spacing(240), so::tabs_begin(), so::tab(1, 1152), so::tabs_end(),
                       so::margins(), so::indents(1152, 0, 1872), so::indents(1152, 0, 720)}},
            RulerCase{"FirstLineOffset", "3IO", seq(kEmptyTabs, so::indents(0, 0, 432))},
            // "20" is 32 units of 288 twips: 9216; no indents call.
            RulerCase{"RightPositionInDoubleColumns", "20JO", seq(so::align(3), kEmptyTabs)},
            RulerCase{"DecimalStopCarriesFullStop",
                      "8AO",
                      {so::tabs_begin(), "SoTab(4,46,32,1152)", so::tabs_end(), so::margins()}},
            RulerCase{"StopTypesInLetterOrder",
                      "2C1B3AO",
                      {so::tabs_begin(), so::tab(1, 288), so::tab(2, 144), so::tab(4, 432),
                       so::tabs_end(), so::margins()}},
            // "@" and a byte other than NUL: the stops so far are dropped and
            // "7" is read again as a digit.
            RulerCase{"AtDropsTheStops",
                      "5C@7CO",
                      {so::tabs_begin(), so::tab(1, 1008), so::tabs_end(), so::margins()}},
            RulerCase{"AtBeforeALetter",
                      "5C@CO",
                      {so::tabs_begin(), so::tab(1, 0), so::tabs_end(), so::margins()}},
            // "@" NUL is a filler pair: the number "1" "2" = 18 goes on.
            RulerCase{"FillerPairKeepsTheNumber",
                      "1@\0"s
                      "2CO",
                      {so::tabs_begin(), so::tab(1, 2592), so::tabs_end(), so::margins()}},
            RulerCase{"LetterLResetsTheNumber",
                      "5L3CO",
                      {so::tabs_begin(), so::tab(1, 432), so::tabs_end(), so::margins()}},
            // "N" counts as the digit 30: 16 + 30 = 46 columns.
            RulerCase{"NIsADigit",
                      "1NCO",
                      {so::tabs_begin(), so::tab(1, 6624), so::tabs_end(), so::margins()}},
            // "/" is a digit of value -1; negative twips are passed on.
            RulerCase{"NegativeDigit",
                      "/CO",
                      {so::tabs_begin(), so::tab(1, -144), so::tabs_end(), so::margins()}},
            RulerCase{"NumberWrapsAt16Bits",
                      "10000C8000CO",
                      {so::tabs_begin(), so::tab(1, 0), so::tab(1, -32768 * 144), so::tabs_end(),
                       so::margins()}},
            RulerCase{"SpacingLetters",
                      "5K6MO",
                      {so::spacing(360), so::spacing(120), so::tabs_begin(), so::tabs_end(),
                       so::margins(), so::indents(864, 0, 864)}},
            RulerCase{"DoubleSpacingAndAlignment4",
                      "2F4?GO",
                      {so::spacing(480), so::align(4), so::tabs_begin(), so::tabs_end(),
                       so::margins(), so::indents(288, 0, 288)}},
            RulerCase{"SameAlignmentNotSentTwice", "4?E4?EO",
                      seq(so::align(1), kEmptyTabs, so::indents(0, 0, 0))},
            RulerCase{
                "AlignmentChangesBack", "4?E4?G4?EO",
                seq(so::align(1), so::align(4), so::align(1), kEmptyTabs, so::indents(0, 0, 0))},
            RulerCase{"Alignment3EveryTime", "20J20JO",
                      seq(so::align(3), so::align(3), kEmptyTabs)},
            // Cut off by the end of the data: what was met so far is sent.
            RulerCase{"CutOffAfterLeftIndent", "5D",
                      seq(so::spacing(240), kEmptyTabs, so::indents(720, 0, 720))},
            RulerCase{"CutOffAtOnce", "", kEmptyTabs}),
        ::testing::Values(Gen::Dx30, Gen::Dx31)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param));
    });

TEST_F(DecoderTest, Ruler_LeavesItsLayoutInTheCheckpoint) {
    Session s(doc(Gen::Dx30, "|N5D4?E10CO"));
    ASSERT_EQ(s.open(), 0);
    s.read_to_end();
    DxSave st = s.state();
    EXPECT_EQ(st.leftIndent, 720);
    EXPECT_EQ(st.rightIndent, DX_RIGHT_EDGE);
    EXPECT_EQ(st.firstIndent, 0);
    EXPECT_EQ(st.lineSpacing, 240);
    EXPECT_EQ(st.curAlign, 1);
    EXPECT_EQ(st.tabPos[0], 2304);
    EXPECT_EQ(st.tabPos[1], 0) << "a fresh instance holds no other stop";
    // Just after "N": 118, two length bytes, "|N".
    EXPECT_EQ(st.rulerPos, 122u);
    EXPECT_EQ(st.rulerRecCount, 9);
}

TEST_F(DecoderTest, Ruler_EmptyRulerClearsOnlyTheFirstLineIndent) {
    Session s(doc(Gen::Dx31, "|N5F3I20JO|NO"));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxt::flat(s.read_to_end()),
              seq(so::spacing(480), so::align(3), kEmptyTabs,
                  so::indents(720, DX_RIGHT_EDGE - 9216, 1152), kEmptyTabs, so::brk(2)));
    DxSave st = s.state();
    EXPECT_EQ(st.leftIndent, 720);
    EXPECT_EQ(st.rightIndent, 9216);
    EXPECT_EQ(st.firstIndent, 0);
    EXPECT_EQ(st.lineSpacing, 480);
    EXPECT_EQ(st.curAlign, 3);
}

TEST_F(DecoderTest, Ruler_StopsBeyondTheNewRulersKeepOlderValues) {
    Session s(doc(Gen::Dx30, "|N1C2C3CO|N5CO"));
    ASSERT_EQ(s.open(), 0);
    s.read_to_end();
    DxSave st = s.state();
    EXPECT_EQ(std::vector<int32_t>(st.tabPos, st.tabPos + 4),
              (std::vector<int32_t>{720, 288, 432, 0}));
}

TEST_F(DecoderTest, Ruler_The100thStopIsDropped) {
    std::string items;
    for (int i = 1; i <= 99; ++i) items += ruler_number(static_cast<unsigned>(i)) + "C";
    // The 100th stop letter is "H": its stop is dropped, its indents act.
    items += "5HO";
    Lines expected = {so::tabs_begin()};
    for (int i = 1; i <= 99; ++i) expected.push_back(so::tab(1, i * 144));
    expected = seq(expected, so::tabs_end(), so::margins(), so::indents(720, 0, 0), so::brk(2));

    Session s(doc(Gen::Dx30, "|N" + items));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxt::flat(s.read_to_end()), expected);
    DxSave st = s.state();
    EXPECT_EQ(st.tabPos[98], 99 * 144);
    EXPECT_EQ(st.tabPos[99], 0) << "a ruler fills at most 99 entries";
}

// The same ruler read again at the start of the next read call: every call
// is made again, but "E" and "G" send their alignment only when it changed,
// and "H" takes the left indent that the ruler itself set the time before.
struct ReReadCase {
    const char *name;
    std::string items;
    Lines first, again;
};

class RulerReRead : public DecoderTest,
                    public ::testing::WithParamInterface<std::tuple<ReReadCase, Gen, size_t>> {};

TEST_P(RulerReRead, NextCallSendsTheRulerAgain) {
    const auto &[c, gen, cut] = GetParam();
    auto calls = run_calls(doc(gen, "|N" + c.items + "Oab|Jcd", cut), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], seq(c.first, so::text("ab"), so::brk(1)));
    EXPECT_EQ(calls[1], seq(c.again, so::text("cd"), so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(
    NextCall, RulerReRead,
    ::testing::Combine(
        ::testing::Values(ReReadCase{"HangingTakesTheLeftIndentItSet",
                                     "8H",
                                     {so::tabs_begin(), so::tab(1, 1152), so::tabs_end(),
                                      so::margins(), so::indents(1152, 0, 0)},
                                     {so::tabs_begin(), so::tab(1, 1152), so::tabs_end(),
                                      so::margins(), so::indents(1152, 0, 1152)}},
                          ReReadCase{
                              "AlignmentOfENotSentAgain",
                              "2D4?E5C",
                              {so::spacing(240), so::align(1), so::tabs_begin(), so::tab(1, 720),
                               so::tabs_end(), so::margins(), so::indents(288, 0, 288)},
                              {so::spacing(240), so::tabs_begin(), so::tab(1, 720), so::tabs_end(),
                               so::margins(), so::indents(288, 0, 288)}},
                          ReReadCase{"AlignmentOfGNotSentAgain", "4?G",
                                     seq(so::align(4), kEmptyTabs, so::indents(0, 0, 0)),
                                     seq(kEmptyTabs, so::indents(0, 0, 0))},
                          ReReadCase{"Alignment3SentAgain", "20J", seq(so::align(3), kEmptyTabs),
                                     seq(so::align(3), kEmptyTabs)}),
        ::testing::Values(Gen::Dx30, Gen::Dx31),
        ::testing::Values(size_t{0}, size_t{1}, size_t{3})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param)) +
               "Cut" + std::to_string(std::get<2>(info.param));
    });

TEST_F(DecoderTest, Ruler_DirectCallReadsThroughTheClosingLetter) {
    // get_ruler on the byte after "|N": it stops after "O".
    Session s(doc(Gen::Dx30, "|N3CO!"));
    ASSERT_EQ(s.open(), 0);
    ASSERT_EQ(dxgetc(s.stream, s.proc), '|');
    ASSERT_EQ(dxgetc(s.stream, s.proc), 'N');
    s.rec.take();
    EXPECT_EQ(get_ruler(s.stream, s.proc), 1);
    EXPECT_EQ(s.rec.take(),
              (Lines{so::tabs_begin(), so::tab(1, 432), so::tabs_end(), so::margins()}));
    EXPECT_EQ(dxgetc(s.stream, s.proc), '!');
}

}  // namespace
}  // namespace dxdec
