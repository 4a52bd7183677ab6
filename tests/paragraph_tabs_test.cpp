// Paragraph ends ("|J") and tabs ("|I"): breaks, the joining space and the
// word end of mode 39, alignment 3 for one paragraph, plain tabs, and indent
// tabs with the ruler's indents coming back at a later paragraph end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

namespace so = dxt::so;
using dxt::seq;

// "{'" sets mode 39 with bit 0; "|I{&" then clears mode 39 in the tab
// context and leaves bit 0: paragraphs end in breaks, words are marked.
constexpr const char *kBit0Only = "{'|I{&";

struct EndCase {
    const char *name;
    std::string content;
    Lines expected;  // before the end of the document
};

class ParagraphEnds : public DecoderTest,
                      public ::testing::WithParamInterface<std::tuple<EndCase, Gen>> {};

TEST_P(ParagraphEnds, Calls) {
    const auto &[c, gen] = GetParam();
    EXPECT_EQ(run(doc(gen, c.content)), seq(c.expected, so::brk(2)));
    EXPECT_EQ(run(doc(gen, c.content, 1)), seq(c.expected, so::brk(2))) << "cut into single bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ParagraphEnds,
    ::testing::Combine(
        ::testing::Values(
            EndCase{"Break", "ab|J", seq(so::text("ab"), so::brk(1))},
            EndCase{"WordEndBeforeTheBreak", std::string(kBit0Only) + "ab|J",
                    seq(so::special(1), so::text("ab"), so::special(3), so::brk(1))},
            EndCase{"NoWordEndAfterAHyphen", std::string(kBit0Only) + "a-|J",
                    seq(so::special(1), so::text("a-"), so::brk(1))},
            EndCase{"SpacesKeepTheWordPending", std::string(kBit0Only) + "ab  |J",
                    seq(so::special(1), so::text("ab  "), so::special(3), so::brk(1))},
            EndCase{"WordEndOnlyOnce", std::string(kBit0Only) + "ab|J|J",
                    seq(so::special(1), so::text("ab"), so::special(3), so::brk(1), so::brk(1))},
            EndCase{"NoWordEndOutsideMode39", "ab|J", seq(so::text("ab"), so::brk(1))},
            // Mode 39 with bit 0: a joining space instead of the break; the
            // next line's leading spaces are dropped.
            EndCase{"JoiningSpace", "{'ab|J  cd",
                    seq(so::text("ab"), so::special(3), so::chr(' '), so::text("cd"))},
            EndCase{"JoiningSpaceAfterAHyphen", "{'a-|Jb",
                    seq(so::text("a-"), so::chr(' '), so::chr('b'))},
            EndCase{
                "JoiningKeepsAlignment3", "{+|J{'ab|Jcd",
                seq(so::align(3), so::text("ab"), so::special(3), so::chr(' '), so::text("cd"))},
            // Alignment 3 lasts one paragraph: alignment 1 after its break.
            EndCase{"Alignment3ForOneParagraph", "{+|Jab|Jcd|Jef",
                    seq(so::align(3), so::text("ab"), so::brk(1), so::align(1), so::text("cd"),
                        so::brk(1), so::text("ef"))},
            EndCase{"PlainTab", "|Ia", seq(so::special(1), so::chr('a'))},
            EndCase{"SpacesAfterAPlainTabAreText", "x|I  a",
                    seq(so::chr('x'), so::special(1), so::text("  a"))},
            // A mode escape right after a tab that sets mode 39 makes a plain
            // tab and drops the spaces after it.
            EndCase{"Mode39RightAfterATab", "x|I{'   a",
                    seq(so::chr('x'), so::special(1), so::chr('a'))},
            EndCase{"TabThenBraceAtTheEnd", "a|I{", seq(so::chr('a'), so::special(1))},
            EndCase{"OtherEscapeRightAfterATab", "x|I{%  a",
                    seq(so::chr('x'), so::attr(4, 1), so::special(1), so::text("  a"))}),
        ::testing::Values(Gen::Dx30, Gen::Dx31)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param));
    });

TEST_F(DecoderTest, ParagraphEnd_Alignment3OutlastsACallThatEndsAtItsBreak) {
    auto calls = run_calls(doc(Gen::Dx30, "{+|Jab|Jcd|Jef", 3),
                           [](int32_t kind, int n) { return kind == 1 && n == 1; });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], seq(so::align(3), so::text("ab"), so::brk(1)));
    EXPECT_EQ(calls[1], seq(so::text("cd"), so::brk(1), so::align(1), so::text("ef"), so::brk(2)));
}

// A ruler with the left indent 144 and stops at 720 and 1440; "|I{'|J"
// after it is a plain tab that sets mode 39 in the tab context (bit 1), so
// that later tabs are indent tabs and paragraphs still end in breaks.
const std::string kRuler = "|N1D5C:CO";
const Lines kRulerCalls = {so::spacing(240),        so::tabs_begin(), so::tab(1, 720),
                           so::tab(1, 1440),        so::tabs_end(),   so::margins(),
                           so::indents(144, 0, 144)};
const std::string kMode39 = "|I{'|J";
const Lines kMode39Calls = {so::special(1), so::brk(1)};

class IndentTabs : public DecoderTest, public ::testing::WithParamInterface<Gen> {};

TEST_P(IndentTabs, StopsOfTheRulerInTurn) {
    EXPECT_EQ(
        run(doc(GetParam(), kRuler + kMode39 + "|Iab|Icd|Jx", 4)),
        seq(kRulerCalls, kMode39Calls, so::indents(720, 0, 720), so::text("ab"), so::special(1),
            so::indents(1440, 0, 720), so::text("cd"), so::brk(1), so::chr('x'), so::brk(2)));
}

TEST_P(IndentTabs, SpacesAfterAnIndentTabAreDropped) {
    EXPECT_EQ(run(doc(GetParam(), kRuler + kMode39 + "x|I  a")),
              seq(kRulerCalls, kMode39Calls, so::chr('x'), so::special(1), so::indents(720, 0, 720),
                  so::chr('a'), so::brk(2)));
}

TEST_P(IndentTabs, EscapeRightAfterTheTabMakesAPlainTab) {
    // With mode 39 on, "{#" right after the tab is read by the tab, which
    // is then a plain one; "{&" right after it ends mode 39 and the tab is
    // plain too.
    EXPECT_EQ(run(doc(GetParam(), kRuler + kMode39 + "|I{#a|I{&b|Ic")),
              seq(kRulerCalls, kMode39Calls, so::special(1), so::chr('a'), so::special(1),
                  so::chr('b'), so::special(1), so::chr('c'), so::brk(2)));
}

TEST_P(IndentTabs, RulerComesBackAtTheFirstParagraphWithoutAnIndentTab) {
    EXPECT_EQ(run(doc(GetParam(), kRuler + kMode39 + "|Ia|J|Ib|Jc|Jd|Je", 3)),
              seq(kRulerCalls, kMode39Calls, so::indents(720, 0, 720), so::chr('a'), so::brk(1),
                  so::indents(720, 0, 720), so::chr('b'), so::brk(1), so::chr('c'), kRulerCalls,
                  so::brk(1), so::chr('d'), so::brk(1), so::chr('e'), so::brk(2)));
}

TEST_P(IndentTabs, JoiningModeSendsTheRulerAtTheNextParagraphEnd) {
    // Mode 39 with bit 0 for each tab, cleared after it with bit 0 kept:
    // the ruler comes back at the next paragraph end, indent tab or not.
    EXPECT_EQ(run(doc(GetParam(), kRuler + "{'|Ia{&|J{'|Ib{&|Jc|J", 5)),
              seq(kRulerCalls, so::indents(720, 0, 720), so::chr('a'), so::special(3), so::brk(1),
                  so::indents(720, 0, 720), so::chr('b'), so::special(3), kRulerCalls, so::brk(1),
                  so::chr('c'), so::special(3), kRulerCalls, so::brk(1), so::brk(2)));
}

TEST_P(IndentTabs, EachCallStartsWithTheRulerInstead) {
    // The indent-tab state lives for one call: a host that stops at every
    // paragraph end gets the ruler at each call's start and never at a
    // paragraph end.
    auto calls =
        run_calls(doc(GetParam(), kRuler + kMode39 + "|Ia|J|Ib|Jc|Jd"), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], seq(kRulerCalls, kMode39Calls));
    EXPECT_EQ(calls[1], seq(kRulerCalls, so::indents(720, 0, 720), so::chr('a'), so::brk(1)));
    EXPECT_EQ(calls[2], seq(kRulerCalls, so::indents(720, 0, 720), so::chr('b'), so::brk(1)));
    EXPECT_EQ(calls[3], seq(kRulerCalls, so::chr('c'), so::brk(1)));
    EXPECT_EQ(calls[4], seq(kRulerCalls, so::chr('d'), so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(Generations, IndentTabs, ::testing::Values(Gen::Dx30, Gen::Dx31),
                         [](const auto &info) { return std::string(gen_name(info.param)); });

// Indent tabs beyond the ruler's stops read only the room of 100 stops: a
// fresh instance holds 0 beyond the ruler's stops, and a number beyond the
// room uses its last entry.
TEST_F(DecoderTest, IndentTab_150TabsAfterARulerWithTwoStops) {
    std::string content = "|N5C:CO" + kMode39;
    Lines expected = seq(so::tabs_begin(), so::tab(1, 720), so::tab(1, 1440), so::tabs_end(),
                         so::margins(), kMode39Calls);
    auto stop = [](int n) { return n == 1 ? 720 : n == 2 ? 1440 : 0; };
    // At the start of a paragraph: the whole paragraph at stop n.
    for (int n = 1; n <= 150; ++n) {
        content += "|I";
        expected.push_back(so::indents(stop(n), 0, stop(n)));
    }
    content += "|J";
    expected.push_back(so::brk(1));
    // After text: the first line keeps the stop before.
    for (int n = 1; n <= 150; ++n) {
        content += "x|I";
        expected = seq(expected, so::chr('x'), so::special(1),
                       so::indents(stop(n), 0, n == 1 ? 720 : stop(n - 1)));
    }
    expected = seq(expected, so::brk(2));
    EXPECT_EQ(run(doc(Gen::Dx30, content, 7)), expected);
    EXPECT_EQ(run(doc(Gen::Dx31, content, 7)), expected);
}

TEST_F(DecoderTest, IndentTab_BeyondAFullRuler) {
    std::string ruler = "|N";
    Lines expected = {so::tabs_begin()};
    for (int i = 1; i <= 99; ++i) {
        ruler += ruler_number(static_cast<unsigned>(i)) + "C";
        expected.push_back(so::tab(1, i * 144));
    }
    expected = seq(expected, so::tabs_end(), so::margins(), kMode39Calls);
    auto stop = [](int n) { return n <= 99 ? n * 144 : 0; };
    std::string content = ruler + "O" + kMode39;
    for (int n = 1; n <= 130; ++n) {
        content += "|I";
        expected.push_back(so::indents(stop(n), 0, stop(n)));
    }
    content += "|J";
    expected.push_back(so::brk(1));
    for (int n = 1; n <= 100; ++n) {
        content += "x|I";
        expected = seq(expected, so::chr('x'), so::special(1),
                       so::indents(stop(n), 0, n == 1 ? 144 : stop(n - 1)));
    }
    expected = seq(expected, so::brk(2));
    EXPECT_EQ(run(doc(Gen::Dx30, content)), expected);
}

}  // namespace
}  // namespace dxdec
