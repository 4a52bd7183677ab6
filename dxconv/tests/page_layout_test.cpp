// The line composer of the printed page: columns, indents, stops, wrapping,
// centring, justification, and the formats the columns keep.
#include "writers/page_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dxconv::CharFormat;
using dxconv::Item;
using dxconv::LaidLine;
using dxconv::ParaFormat;
using dxconv::TabStop;
using dxhost::Align;
using dxhost::TabKind;

namespace {

// Position of a text column in twips: the left margin is at 720 and a column is 144 wide, so
// col(6) is 1584.
constexpr int32_t col(int c) { return 720 + c * 144; }
// The right indent that leaves a line ending at the given column. It is measured inwards from the
// right edge at 11376, so rightFor(12) is 11376 - 2448 = 8928, and an indent of 0 ends the line at
// column 74.
constexpr int32_t rightFor(int columns) { return 11376 - col(columns); }

// '\t' a tab, '\f' a page break, '~' a no-break space.
std::vector<Item> items(const std::string &s, CharFormat f = {}) {
    std::vector<Item> out;
    for (unsigned char c : s) {
        Item::Kind k = c == ' '    ? Item::Space
                       : c == '\t' ? Item::Tab
                       : c == '\f' ? Item::PageBreak
                       : c == '~'  ? Item::NoBreakSpace
                                   : Item::Char;
        // Only a Char carries its code; for the other kinds the kind says it all and the code is
        // 0.
        out.push_back({k, k == Item::Char ? c : uint8_t{0}, f});
    }
    return out;
}

// The lines as laid-out text shows them, "\f" for a page break.
std::vector<std::string> texts(const std::vector<LaidLine> &lines) {
    std::vector<std::string> out;
    for (const LaidLine &l : lines)
        out.push_back(l.kind == LaidLine::PageBreak ? "\f" : lineText(l));
    return out;
}

// The first-line indent is a position of its own, not an offset from the left one: left col(2)
// with first col(4) starts the first line at column 4 and the rest at column 2.
ParaFormat para(int32_t left, int32_t right, int32_t first, Align a = Align::Left,
                std::vector<TabStop> tabs = {}) {
    ParaFormat p;
    p.left = left;
    p.right = right;
    p.first = first;
    p.align = a;
    p.tabs = std::move(tabs);
    return p;
}

struct Case {
    const char *what;
    ParaFormat format;
    std::string text;
    std::vector<std::string> lines;
};

} // namespace

TEST(PageLayout, LinesInColumns) {
    // With "ab\tcd\t123\t45.67", "cd" starts at column 6, "123" fills columns 11 to 13 and so ends
    // just before 14, and the point of "45.67" stands at column 20.
    const std::vector<TabStop> stops = {{col(6), TabKind::Left, U'.'},
                                        {col(14), TabKind::Right, U'.'},
                                        {col(20), TabKind::Decimal, U'.'}};
    // Centring "abcd" in 10 columns leaves 6 spare, 3 of them in front. Justifying "a b cc" to 10
    // shares 6 spaces between two gaps, 3 each, since "dddd" would have made 11 columns. The long
    // word is cut every 5 columns, from indent 1 to 6, and its rest "kl" shares a line with the
    // next word. "cd~e" moves down whole, because "ab cd e" needs 7 columns of 6.
    const Case cases[] = {
        {"first line and left indent, wrapped at the right indent",
         para(col(2), rightFor(12), col(4)), "aaa bbb ccc dd", {"    aaa bbb", "  ccc dd"}},
        {"a word longer than the line breaks at the right indent",
         para(col(1), rightFor(6), col(1)), "ab abcdefghijkl c",
         {" ab", " abcde", " fghij", " kl c"}},
        {"centred between the indents", para(col(0), rightFor(10), col(0), Align::Centre),
         "abcd", {"   abcd"}},
        {"justified but for the last line", para(col(0), rightFor(10), col(0), Align::Justify),
         "a b cc dddd e", {"a   b   cc", "dddd e"}},
        {"a stop of each type", para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcd\t123\t45.67", {"ab    cd   123    45.67"}},
        {"past every stop: the next eighth column", para(col(0), 0, col(0)), "abc\td",
         {"abc     d"}},
        // Text after a right or decimal stop that does not fit before it
        // keeps one space from the text before.
        {"right-stop text too long", para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcdefgh\tright-aligned", {"ab    cdefgh right-aligned"}},
        {"decimal-stop text too long", para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcd\t1\t12345678901234567.5", {"ab    cd     1 12345678901234567.5"}},
        // As in --layout: an overflowing tab still moves one column.
        {"a leading tab to a right stop moves one column", para(col(0), 0, col(0), Align::Left,
                                                               {{col(3), TabKind::Right, U'.'}}),
         "\tabcdef", {" abcdef"}},
        {"indents left of the margin start at its column", para(0, 0, 0), "x", {"x"}},
        {"a page break ends its line; the text goes on at the left indent",
         para(col(2), 0, col(4)), "ab\fcd", {"    ab", "\f", "  cd"}},
        {"an empty paragraph is one empty line", para(col(0), 0, col(0)), "", {""}},
        {"a no-break space joins the word", para(col(0), rightFor(6), col(0)), "ab cd~e",
         {"ab", "cd e"}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the rows share one check.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(dxconv::layoutParagraph(c.format, items(c.text))), c.lines);
    }
}

TEST(PageLayout, ColumnsKeepTheirFormats) {
    CharFormat u;
    u.underline = true;
    std::vector<Item> its = items("ab", u);
    for (const Item &i : items("  cd", u))
        its.push_back(i);
    CharFormat big;
    big.bold = true;
    big.halfPoints = 30;
    for (const Item &i : items(" E", big))
        its.push_back(i);
    ParaFormat p = para(col(0), rightFor(20), col(0), Align::Justify);
    // "ab  cd E filler" takes 15 of the 20 columns and "words" would make 21, so the first line
    // wraps there and has 5 columns to spread over its gaps.
    for (const Item &i : items(" filler words to wrap the line"))
        its.push_back(i);

    auto lines = dxconv::layoutParagraph(p, its);
    ASSERT_GE(lines.size(), 2u);
    // The underline runs through the spaces between the underlined words,
    // widened by justification, and stops at the bold word.
    auto runs = lineRuns(lines[0]);
    // Asserted because runs[0] and runs[1] are read below.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].column, 0);
    EXPECT_TRUE(runs[0].format.underline);
    EXPECT_EQ(runs[0].text.substr(0, 2), "ab");
    EXPECT_EQ(runs[0].text.substr(runs[0].text.size() - 2), "cd");
    EXPECT_GT(runs[0].columns, 6); // "ab  cd" widened
    // The space before "E" has the bold format too, but the check also accepts a run made of that
    // space alone.
    EXPECT_TRUE(runs[1].format.bold || runs[1].text == " ");
    // Justification fills the line up to the right indent at column 20.
    EXPECT_EQ(lineText(lines[0]).size(), 20u);
    // The one larger "E" sets the size of the whole line; the last line holds just filler text and
    // keeps the default.
    EXPECT_EQ(lines[0].halfPoints, 30);
    EXPECT_EQ(lines.back().halfPoints, dxhost::kDefaultHalfPoints);
    EXPECT_EQ(lines[0].spacing, dxhost::kDefaultSpacing);
}
