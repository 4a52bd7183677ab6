// The line composer of the printed page, shared by --layout and PDF:
// columns, indents, stops, wrapping, centring, justification, and the
// formats the columns keep, fed by the document's calls.
#include "writers/page_layout.h"

#include "dxfilter/dxfilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dxconv::CharFormat;
using dxconv::ComposedLine;
using dxconv::LineCell;
using dxconv::ParaFormat;
using dxconv::TabStop;
using dxhost::Align;
using dxhost::TabKind;

namespace {

constexpr int32_t col(int c) { return SO_MARGIN_LEFT + c * DX_TWIPS_PER_COLUMN; }
constexpr int32_t right_for(int columns) { return DX_RIGHT_EDGE - col(columns); }

// The lines the composer hands on: their text (a space for an empty column,
// "\f" for a page break), and the last one's columns.
class Recorder : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    Recorder() : LineComposer(static_cast<dxconv::LineSink &>(*this)) {}
    std::vector<std::string> texts;
    std::vector<ComposedLine> lines;
    std::vector<std::vector<LineCell>> cells;

  private:
    void line(const ComposedLine &l) override {
        std::string s;
        for (size_t c = 0; c < l.columns; ++c)
            s += l.cells[c].len ? std::string(l.cells[c].bytes, l.cells[c].len) : " ";
        texts.push_back(s);
        lines.push_back(l);
        cells.emplace_back(l.cells, l.cells + l.columns);
        lines.back().cells = cells.back().data();
    }
    void page_break() override { texts.push_back("\f"); }
};

struct Para {
    int32_t left, right, first;
    Align align = Align::Left;
    std::vector<TabStop> tabs = {};
};

int32_t align_code(Align a) { return a == Align::Centre ? 3 : a == Align::Justify ? 4 : 1; }
int16_t tab_type(TabKind k) { return k == TabKind::Right ? 2 : k == TabKind::Decimal ? 4 : 1; }

Para para(int32_t left, int32_t right, int32_t first, Align a = Align::Left,
          std::vector<TabStop> tabs = {}) {
    return {left, right, first, a, std::move(tabs)};
}

void ruler(dxconv::LineComposer &w, const Para &p) {
    w.on_indents(p.left, p.right, p.first);
    w.on_align(align_code(p.align));
    w.on_tabs_begin();
    for (const TabStop &t : p.tabs) {
        SoTabStop s{};
        s.type = tab_type(t.kind);
        s.alignChar = '.';
        s.position = t.position;
        w.on_tab(s);
    }
    w.on_tabs_end();
}

// '\t' a tab, '\f' a page break, '~' a no-break space; the text is one
// paragraph.
void feed(dxconv::LineComposer &w, const std::string &s) {
    for (unsigned char c : s) {
        if (c == '\t')
            w.on_special(1, 1);
        else if (c == '\f')
            w.on_special(4, 1);
        else if (c == '~')
            w.on_special(6, 1);
        else
            w.on_char(c);
    }
    w.on_break(1, 0);
}

struct Case {
    const char *what;
    Para format;
    std::string text;
    std::vector<std::string> lines;
};

}  // namespace

TEST(PageLayout, LinesInColumns) {
    const std::vector<TabStop> stops = {{col(6), TabKind::Left, U'.'},
                                        {col(14), TabKind::Right, U'.'},
                                        {col(20), TabKind::Decimal, U'.'}};
    const Case cases[] = {
        {"first line and left indent, wrapped at the right indent",
         para(col(2), right_for(12), col(4)),
         "aaa bbb ccc dd",
         {"    aaa bbb", "  ccc dd"}},
        {"a word longer than the line breaks at the right indent",
         para(col(1), right_for(6), col(1)),
         "ab abcdefghijkl c",
         {" ab", " abcde", " fghij", " kl c"}},
        {"centred between the indents",
         para(col(0), right_for(10), col(0), Align::Centre),
         "abcd",
         {"   abcd"}},
        {"justified but for the last line",
         para(col(0), right_for(10), col(0), Align::Justify),
         "a b cc dddd e",
         {"a   b   cc", "dddd e"}},
        {"a stop of each type",
         para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcd\t123\t45.67",
         {"ab    cd   123    45.67"}},
        {"past every stop: the next eighth column",
         para(col(0), 0, col(0)),
         "abc\td",
         {"abc     d"}},
        // Text after a right or decimal stop that does not fit before it
        // keeps one space from the text before.
        {"right-stop text too long",
         para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcdefgh\tright-aligned",
         {"ab    cdefgh right-aligned"}},
        {"decimal-stop text too long",
         para(col(0), 0, col(0), Align::Left, stops),
         "ab\tcd\t1\t12345678901234567.5",
         {"ab    cd     1 12345678901234567.5"}},
        // As in --layout: an overflowing tab still moves one column.
        {"a leading tab to a right stop moves one column",
         para(col(0), 0, col(0), Align::Left, {{col(3), TabKind::Right, U'.'}}),
         "\tabcdef",
         {" abcdef"}},
        {"indents left of the margin start at its column", para(0, 0, 0), "x", {"x"}},
        {"a page break ends its line; the text goes on at the left indent",
         para(col(2), 0, col(4)),
         "ab\fcd",
         {"    ab", "\f", "  cd"}},
        {"an empty paragraph is one empty line", para(col(0), 0, col(0)), "", {""}},
        {"a no-break space joins the word",
         para(col(0), right_for(6), col(0)),
         "ab cd~e",
         {"ab", "cd e"}},
        // Spaces at a paragraph's start put a word past the right indent:
        // the word starts the next line, as it would after other text.
        {"a word after leading spaces that do not leave it room",
         para(col(0), right_for(8), col(0)),
         "      abcd ef",
         {"", "abcd ef"}},
        {"a word longer than the line after leading spaces",
         para(col(0), right_for(6), col(0)),
         "    abcdefgh",
         {"", "abcdef", "gh"}},
        {"leading spaces and a word that fits",
         para(col(0), right_for(8), col(0)),
         "    abcd ef",
         {"    abcd", "ef"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        ruler(r, c.format);
        feed(r, c.text);
        EXPECT_EQ(r.texts, c.lines);
    }
}

TEST(PageLayout, ColumnsKeepTheirFormats) {
    Recorder r;
    ruler(r, para(col(0), right_for(20), col(0), Align::Justify));
    r.on_attr(4, 1);  // underline
    for (char c : std::string("ab  cd")) r.on_char(c);
    r.on_attr(4, 0);
    r.on_attr(2, 1);  // bold
    r.on_pitch(30);
    for (char c : std::string(" E")) r.on_char(c);
    r.on_attr(2, 0);
    r.on_pitch(24);
    feed(r, " filler words to wrap the line");

    ASSERT_GE(r.lines.size(), 2u);
    // The underline runs through the spaces between the underlined words,
    // widened by justification, and stops at the bold word.
    std::vector<dxconv::LineRun> runs;
    dxconv::for_each_run(r.lines[0], [&](const dxconv::LineRun &run) { runs.push_back(run); });
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].column, 0u);
    EXPECT_TRUE(runs[0].cells[0].format.underline);
    EXPECT_EQ(r.texts[0].substr(0, 2), "ab");
    EXPECT_GT(runs[0].columns, 6u);  // "ab  cd" widened
    EXPECT_EQ(r.texts[0].substr(runs[0].columns - 2, 2), "cd");
    EXPECT_TRUE(runs[1].cells[0].format.bold);
    EXPECT_EQ(r.texts[0].size(), 20u);
    EXPECT_EQ(r.lines[0].halfPoints, 30);
    EXPECT_EQ(r.lines.back().halfPoints, dxhost::kDefaultHalfPoints);
    EXPECT_EQ(r.lines[0].spacing, dxhost::kDefaultSpacing);
}

// A paragraph with no end still comes out a line at a time: the composer
// holds one line and one word, whatever the paragraph's length.
TEST(PageLayout, LinesGoOutBeforeTheParagraphEnds) {
    Recorder r;
    ruler(r, para(col(0), right_for(10), col(0)));
    for (int i = 0; i < 1000; ++i)
        for (char c : std::string("word ")) r.on_char(c);
    EXPECT_GE(r.texts.size(), 499u);
    EXPECT_EQ(r.texts[0], "word word");
    // An empty paragraph's line takes the type in force.
    Recorder e;
    e.on_pitch(40);
    e.on_break(1, 0);
    ASSERT_EQ(e.lines.size(), 1u);
    EXPECT_EQ(e.lines[0].halfPoints, 40);
}

namespace {

// The lines as a sink that spaces them hears them (the PDF, a host that
// counts its pages): the type each is spaced by, "\f" a page break.
class Spacer : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    Spacer() : LineComposer(static_cast<dxconv::LineSink &>(*this)) {}
    std::vector<std::string> leads;  // "lead/own" per line, "\f" per page break

  private:
    void line(const ComposedLine &l) override {
        leads.push_back(std::to_string(l.leadHalfPoints) + "/" + std::to_string(l.halfPoints));
    }
    void page_break() override { leads.push_back("\f"); }
    bool spaces_lines() const override { return true; }
};

void words(dxconv::LineComposer &w, int n) {
    for (int i = 0; i < n; ++i)
        for (char c : std::string("word ")) w.on_char(c);
}

}  // namespace

// A paragraph's lines are spaced by the largest type in the piece the
// office formats write as one paragraph, in order with its page breaks: a
// large word on the first line spaces the small lines after it, also past
// a page break; a ruler inside the paragraph begins a piece of its own; the
// next paragraph and a change of type just before a paragraph's end (no
// content of it) do not take the large type.
TEST(PageLayout, LinesAreSpacedByTheLargestTypeOfTheirPiece) {
    Spacer s;
    ruler(s, para(col(0), right_for(20), col(0)));
    s.on_pitch(48);
    for (char c : std::string("Big ")) s.on_char(c);
    s.on_pitch(24);
    words(s, 8);
    s.on_special(4, 1);
    words(s, 4);
    ruler(s, para(col(2), right_for(20), col(2)));  // inside the paragraph
    words(s, 8);
    s.on_pitch(48);
    s.on_break(1, 0);
    s.on_pitch(24);
    words(s, 4);
    s.on_break(1, 0);
    const std::vector<std::string> expected = {
        "48/48", "48/24", "48/24", "\f", "48/24",  // the first piece
        "24/24", "24/24", "24/24",                 // after the ruler
        "24/24", "24/24",                          // the next paragraph
    };
    EXPECT_EQ(s.leads, expected);
    // An indent tab on a later line ends the part where that line begins:
    // the lines before keep the large type, the rest are spaced by theirs.
    Spacer t;
    ruler(t, para(col(0), right_for(20), col(0)));
    t.on_pitch(48);
    for (char c : std::string("Big ")) t.on_char(c);
    t.on_pitch(24);
    words(t, 8);  // two lines, and one word on the third
    t.on_special(1, 1);
    t.on_indents(col(8), right_for(20), col(0));
    words(t, 6);
    t.on_break(1, 0);
    EXPECT_EQ(t.leads, (std::vector<std::string>{"48/48", "48/24", "24/24", "24/24", "24/24"}));
    // An empty paragraph takes the type in force.
    Spacer e;
    e.on_pitch(40);
    e.on_break(1, 0);
    EXPECT_EQ(e.leads, std::vector<std::string>{"40/40"});
}

// The type is that of the part's first kTypeItems characters: the lines are
// held until then and no longer, so the composer holds a bounded amount;
// a later line in a larger type is spaced by its own, so that no line is
// drawn over another.
TEST(PageLayout, ALongPieceIsSpacedByTheTypeOfItsStart) {
    Spacer s;
    ruler(s, para(col(0), right_for(20), col(0)));
    const int n = static_cast<int>(dxconv::kTypeItems / 4) + 400;
    words(s, n);
    ASSERT_GT(s.leads.size(), 100u);  // gone out before the paragraph's end
    s.on_pitch(48);
    for (char c : std::string("Big")) s.on_char(c);
    s.on_pitch(24);
    words(s, 8);
    s.on_break(1, 0);
    EXPECT_EQ(s.leads.front(), "24/24");
    const auto big = std::find(s.leads.begin(), s.leads.end(), "48/48");
    ASSERT_NE(big, s.leads.end());
    EXPECT_EQ(std::count(s.leads.begin(), s.leads.end(), "48/48"), 1);
    EXPECT_EQ(s.leads.back(), "24/24");
}
