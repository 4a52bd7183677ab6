// A layout change inside a paragraph and a tab that ends its line, as every
// streaming writer sets them: --layout, HTML and RTF.
#include "calls.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/rtf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

namespace {

constexpr int32_t kCol = DX_TWIPS_PER_COLUMN;
constexpr int32_t kMargin = SO_MARGIN_LEFT;

// What each writer makes of a call sequence.
template <class W>
std::string written(void (*calls)(dxhost::Writer &)) {
    std::ostringstream out;
    W w(out);
    calls(w);
    w.on_break(2, 0);
    w.end();
    return out.str();
}

// A paragraph under a left-aligned ruler, a ruler of other indents, spacing
// and alignment after its first words, then more text.
void ruler_inside(dxhost::Writer &w) {
    w.on_indents(kMargin, 0, kMargin);
    text(w, "first words ");
    w.on_spacing(3, 480, 0, 0);
    w.on_align(3);
    w.on_indents(kMargin + 10 * kCol, right_for(60), kMargin + 10 * kCol);
    text(w, "after");
    w.on_break(1, 0);
}

// A hanging item in mode 39, whose ruler comes again before its end.
void indent_tab_then_ruler(dxhost::Writer &w) {
    ruler(w, {{1, kMargin + 8 * kCol}});
    w.on_indents(kMargin + 2 * kCol, 0, kMargin + 2 * kCol);
    text(w, "1.");
    w.on_special(1, 1);
    w.on_indents(kMargin + 8 * kCol, 0, kMargin + 8 * kCol);
    text(w, "item");
    // The ruler again, before the break: it reaches the next paragraph only.
    w.on_align(3);
    ruler(w, {{1, kMargin + 8 * kCol}});
    w.on_indents(kMargin + 2 * kCol, 0, kMargin + 2 * kCol);
    w.on_break(1, 0);
    text(w, "next");
    w.on_break(1, 0);
}

// An indent tab on a paragraph's second line: the first line wraps at the
// right indent (column 20) before the tab comes.
void indent_tab_on_the_second_line(dxhost::Writer &w) {
    ruler(w, {{1, kMargin + 10 * kCol}});
    w.on_indents(kMargin, right_for(20), kMargin);
    text(w, "one two three four five six");
    w.on_special(1, 1);
    w.on_indents(kMargin + 10 * kCol, right_for(20), kMargin + 10 * kCol);
    text(w, "seven eight nine");
    w.on_break(1, 0);
}

// An indent tab whose own tab ends the first line: its stop (column 30)
// lies past the right indent (column 20).
void indent_tab_that_ends_the_line(dxhost::Writer &w) {
    ruler(w, {{1, kMargin + 30 * kCol}});
    w.on_indents(kMargin, right_for(20), kMargin);
    text(w, "one two three four");
    w.on_special(1, 1);
    w.on_indents(kMargin + 10 * kCol, right_for(20), kMargin + 10 * kCol);
    text(w, "five six seven eight nine");
    w.on_break(1, 0);
}

// An indent tab right after a page break, on the paragraph's third line.
void indent_tab_after_a_page_break(dxhost::Writer &w) {
    ruler(w, {{1, kMargin + 10 * kCol}});
    w.on_indents(kMargin, right_for(20), kMargin);
    text(w, "one two three four five");
    w.on_special(4, 1);
    w.on_special(1, 1);
    w.on_indents(kMargin + 10 * kCol, right_for(20), kMargin + 10 * kCol);
    text(w, "six seven eight nine");
    w.on_break(1, 0);
}

// A stop past the right indent (column 30 of a 20-column line).
void stop_past_the_right_indent(dxhost::Writer &w) {
    ruler(w, {{1, kMargin + 5 * kCol}, {1, kMargin + 30 * kCol}});
    w.on_indents(kMargin, right_for(20), kMargin);
    text(w, "a");
    w.on_special(1, 1);
    text(w, "b");
    w.on_special(1, 1);
    text(w, "c");
    w.on_break(1, 0);
}

}  // namespace

TEST(ParagraphLayout, ARulerInsideAParagraphKeepsTheTextBeforeItAsItWasSet) {
    // The first words stay left-aligned and single-spaced at the margin; the
    // rest goes on from a new line, centred between columns 10 and 60, with
    // the double spacing's blank line.
    EXPECT_EQ(written<dxconv::LayoutWriter>(ruler_inside),
              "first words\n" + std::string(10 + (50 - 5) / 2, ' ') + "after\n\n");
    const std::string html = written<dxconv::HtmlWriter>(ruler_inside);
    EXPECT_NE(html.find("<p>first words </p>\n<p style=\"margin-left:10ch;margin-right:14ch;"
                        "text-align:center;line-height:24pt;\">after</p>"),
              std::string::npos)
        << html;
    const std::string rtf = written<dxconv::RtfWriter>(ruler_inside);
    EXPECT_NE(rtf.find("\\pard\\li0\\ri0\\fi0\\sl-240\\slmult0\\ql first words \\par\n"
                       "\\pard\\li1440\\ri2016\\fi0\\sl-480\\slmult0\\qc after\\par"),
              std::string::npos)
        << rtf;
}

TEST(ParagraphLayout, AnIndentTabKeepsTheLabelAndARulerBeforeTheEndWaits) {
    // The label stays at column 2, the lines after the first start at the
    // stop; the ruler sent again before the break is the next paragraph's.
    EXPECT_EQ(written<dxconv::LayoutWriter>(indent_tab_then_ruler),
              "  1.    item\n" + std::string(2 + (72 - 4) / 2, ' ') + "next\n");
    const std::string html = written<dxconv::HtmlWriter>(indent_tab_then_ruler);
    EXPECT_NE(html.find("<p style=\"margin-left:8ch;text-indent:-6ch;\">1."), std::string::npos)
        << html;
    EXPECT_NE(html.find("<p style=\"margin-left:2ch;text-align:center;\">next"), std::string::npos)
        << html;
    const std::string rtf = written<dxconv::RtfWriter>(indent_tab_then_ruler);
    EXPECT_NE(
        rtf.find("\\pard\\li1152\\ri0\\fi-864\\sl-240\\slmult0\\ql\\tx1152 1.\\tab item\\par\n"
                 "\\pard\\li288\\ri0\\fi0\\sl-240\\slmult0\\qc\\tx1152 next\\par"),
        std::string::npos)
        << rtf;
}

TEST(ParagraphLayout, AnIndentTabOnALaterLineKeepsTheLinesBeforeIt) {
    // The wrapped line the tab comes on stays at the left indent, the lines
    // after it start at the stop.
    EXPECT_EQ(written<dxconv::LayoutWriter>(indent_tab_on_the_second_line),
              "one two three four\nfive six  seven\n          eight nine\n");
    // RTF: the paragraph ends where the tab's line begins, and that line
    // begins a paragraph of its own, its other lines at the stop.
    const std::string rtf = written<dxconv::RtfWriter>(indent_tab_on_the_second_line);
    EXPECT_NE(rtf.find("\\pard\\li0\\ri7776\\fi0\\sl-240\\slmult0\\ql\\tx1440 one two three "
                       "four \\par\n\\pard\\li1440\\ri7776\\fi-1440\\sl-240\\slmult0\\ql\\tx1440 "
                       "five six\\tab seven eight nine\\par"),
              std::string::npos)
        << rtf;
}

TEST(ParagraphLayout, AnIndentTabThatEndsItsLineMovesTheLinesAfterTheNext) {
    // The tab ends the first line; the next line is the one in progress, at
    // the left indent, and the lines after it start at column 10.
    EXPECT_EQ(written<dxconv::LayoutWriter>(indent_tab_that_ends_the_line),
              "one two three four\nfive six seven eight\n          nine\n");
    // RTF: the tab goes as the first paragraph's end.
    const std::string rtf = written<dxconv::RtfWriter>(indent_tab_that_ends_the_line);
    EXPECT_NE(rtf.find("\\ql one two three four\\par\n\\pard\\li1440\\ri7776\\fi-1440\\sl-240"
                       "\\slmult0\\ql five six seven eight nine\\par"),
              std::string::npos)
        << rtf;
}

TEST(ParagraphLayout, AnIndentTabAfterAPageBreakKeepsItsTab) {
    // The line after the break begins with the tab, at the left indent;
    // the lines after it start at the stop.
    EXPECT_EQ(written<dxconv::LayoutWriter>(indent_tab_after_a_page_break),
              "one two three four\nfive\n\f\n          six seven\n          eight nine\n");
    const std::string rtf = written<dxconv::RtfWriter>(indent_tab_after_a_page_break);
    EXPECT_NE(rtf.find("\\tx1440 one two three four five\\par\n\\pard\\li1440\\ri7776\\fi-1440"
                       "\\sl-240\\slmult0\\ql\\tx1440 \\page\\tab six seven eight nine\\par"),
              std::string::npos)
        << rtf;
}

TEST(ParagraphLayout, ATabPastTheRightIndentEndsTheLine) {
    // The second tab's stop lies past the right indent: "c" starts the next
    // line, and the stop is listed nowhere.
    EXPECT_EQ(written<dxconv::LayoutWriter>(stop_past_the_right_indent), "a    b\nc\n");
    const std::string html = written<dxconv::HtmlWriter>(stop_past_the_right_indent);
    EXPECT_NE(html.find("b\nc</p>"), std::string::npos) << html;
    const std::string rtf = written<dxconv::RtfWriter>(stop_past_the_right_indent);
    EXPECT_NE(rtf.find("\\ql\\tx720 a\\tab b\\line c\\par"), std::string::npos) << rtf;
}

namespace {

// A sink of the PDF's units: 24 to a column, a character as wide as its
// type (pitch n: 240 / n half-points).
class DensitySink : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    DensitySink() : LineComposer(static_cast<dxconv::LineSink &>(*this)) {}
    std::vector<std::string> lines;  // each line's characters but spaces
    std::vector<size_t> units;       // and the units it takes

  private:
    void line(const dxconv::ComposedLine &l) override {
        std::string s;
        for (size_t c = 0; c < l.columns; ++c)
            if (l.cells[c].len && l.cells[c].bytes[0] != ' ')
                s.append(l.cells[c].bytes, l.cells[c].len);
        lines.push_back(s);
        units.push_back(l.columns);
    }
    void page_break() override {}
    int units_per_column() const override { return 24; }
    int advance(const dxconv::CharFormat &f) const override { return f.halfPoints; }
};

}  // namespace

TEST(ParagraphLayout, TheTrueDensityOfEachPitch) {
    // A paragraph of 200 letters "x" in words of 9 and a space: at pitch 10
    // a line of 74 columns holds 7 words (69 characters), at pitch 12 (88
    // characters to the line) 8, at pitch 15 (111) 11, at pitch 5 (37) 3.
    struct Case {
        int32_t halfPoints;
        size_t words;
    } cases[] = {{24, 7}, {20, 8}, {16, 11}, {48, 3}};
    for (const Case &c : cases) {
        DensitySink s;
        s.on_pitch(c.halfPoints);
        for (int w = 0; w < 20; ++w) text(s, "xxxxxxxxx ");
        s.on_break(1, 0);
        ASSERT_GT(s.lines.size(), 1u) << c.halfPoints;
        EXPECT_EQ(s.lines[0].size(), c.words * 9) << c.halfPoints;
        // The units the line covers: its characters and spaces at their width.
        EXPECT_EQ(s.units[0], static_cast<size_t>((c.words * 10 - 1) * c.halfPoints))
            << c.halfPoints;
    }
}

TEST(ParagraphLayout, ACompoundBreaksAfterAHyphen) {
    // Where a word does not fit, the part up to its last hyphen that fits
    // stays on the line; a word longer than any line breaks so too, and
    // only where it has no hyphen is it cut; no break before a digit.
    struct Case {
        const char *text;
        int columns;
        const char *layout;
    } cases[] = {
        {"a well-known-word", 12, "a well-\nknown-word\n"},
        {"a well-known-word", 20, "a well-known-word\n"},
        {"aaaa-bbbb-cccc-dddd", 12, "aaaa-bbbb-\ncccc-dddd\n"},
        {"abcdefghijklmnop", 10, "abcdefghij\nklmnop\n"},
        {"x range-12345678", 10, "x\nrange-1234\n5678\n"},
    };
    for (const Case &c : cases) {
        std::ostringstream out;
        dxconv::LayoutWriter w(out);
        w.on_indents(kMargin, right_for(c.columns), kMargin);
        text(w, c.text);
        w.on_break(2, 0);
        w.end();
        EXPECT_EQ(out.str(), c.layout) << c.text;
    }
}

TEST(ParagraphLayout, AWordLongerThanTheLineBreaksInTheTrueDensity) {
    // In the PDF's units (a character of pitch 12 is 20 units, of pitch 5
    // 48, the line 1,776): a word longer than the line breaks after its
    // last hyphen on the line that is not before a digit, else where the
    // line ends; the part after the break goes on as it came.
    struct Case {
        int32_t halfPoints;
        std::string word;
        std::vector<std::string> lines;
    };
    std::string ab;
    for (int i = 0; i < 40; ++i) ab += "ab-";
    const std::string digits = "1234567890123456789012345678901234";
    const Case cases[] = {
        // 88 characters to the line: the last hyphen that fits is the 87th.
        {20, ab, {ab.substr(0, 87), ab.substr(87)}},
        // 37 to the line: "abcd-", then the rest cut where the line ends.
        {48, "abcd-efgh-" + digits, {"abcd-", "efgh-" + digits.substr(0, 32), digits.substr(32)}},
    };
    for (const Case &c : cases) {
        DensitySink s;
        s.on_pitch(c.halfPoints);
        text(s, c.word);
        s.on_break(1, 0);
        EXPECT_EQ(s.lines, c.lines) << c.word;
        ASSERT_FALSE(s.units.empty());
        EXPECT_EQ(s.units[0], c.lines[0].size() * static_cast<size_t>(c.halfPoints)) << c.word;
    }
}

TEST(ParagraphLayout, AnAttributeSpansATabWhenItIsOnBeforeAndAfter) {
    // Underline on for the word before the tab and after it: the gap is
    // underlined.  Switched on between the word and the tab (an escape right
    // after a tab comes before the tab's call): the gap is bare.  Switched
    // off before the tab: bare.
    struct Case {
        void (*calls)(dxhost::Writer &);
        bool gapUnderlined;
    } cases[] = {
        {[](dxhost::Writer &w) {
             w.on_attr(4, 1);
             text(w, "a");
             w.on_special(1, 1);
             text(w, "b");
         },
         true},
        {[](dxhost::Writer &w) {
             text(w, "a");
             w.on_attr(4, 1);
             w.on_special(1, 1);
             text(w, "b");
         },
         false},
        {[](dxhost::Writer &w) {
             w.on_attr(4, 1);
             text(w, "a");
             w.on_attr(4, 0);
             w.on_special(1, 1);
             text(w, "b");
         },
         false},
    };
    for (const Case &c : cases) {
        std::ostringstream rtfOut, htmlOut;
        dxconv::RtfWriter rtf(rtfOut);
        dxconv::HtmlWriter html(htmlOut);
        for (dxhost::Writer *w :
             {static_cast<dxhost::Writer *>(&rtf), static_cast<dxhost::Writer *>(&html)}) {
            c.calls(*w);
            w->on_break(1, 0);
            w->end();
        }
        // RTF: the tab stands inside \ul ... or outside it.
        const std::string r = rtfOut.str();
        const size_t tab = r.find("\\tab");
        ASSERT_NE(tab, std::string::npos);
        const size_t on = r.rfind("\\ul", tab), off = r.rfind("\\ulnone", tab);
        const bool rtfUnderlined = on != std::string::npos && r.compare(on, 7, "\\ulnone") != 0 &&
                                   (off == std::string::npos || off < on);
        EXPECT_EQ(rtfUnderlined, c.gapUnderlined) << r;
        EXPECT_EQ(htmlOut.str().find("text-decoration:underline") != std::string::npos,
                  c.gapUnderlined)
            << htmlOut.str();
    }
}

TEST(ParagraphLayout, PageBreaksInARowAndAtAParagraphsEnd) {
    // Two breaks in a row leave an empty page; a break at a paragraph's end
    // leaves no empty line: the next paragraph begins the page.  Breaks in
    // a row at a paragraph's start (one ending the paragraph before) leave
    // their empty page too: RTF parts them by a line, as a reader takes
    // breaks that begin a paragraph for one.
    auto calls = [](dxhost::Writer &w) {
        text(w, "a");
        w.on_special(4, 1);
        w.on_special(4, 1);
        text(w, "b");
        w.on_special(4, 1);
        w.on_break(1, 0);
        text(w, "c");
        w.on_special(4, 1);
        w.on_break(1, 0);
        w.on_special(4, 1);
        text(w, "d");
        w.on_break(1, 0);
    };
    std::ostringstream layout, rtf;
    dxconv::LayoutWriter l(layout);
    dxconv::RtfWriter r(rtf);
    for (dxhost::Writer *w :
         {static_cast<dxhost::Writer *>(&l), static_cast<dxhost::Writer *>(&r)}) {
        calls(*w);
        w->on_break(2, 0);
        w->end();
    }
    EXPECT_EQ(layout.str(), "a\n\f\n\f\nb\n\f\nc\n\f\n\f\nd\n");
    EXPECT_NE(rtf.str().find(" a\\page\\page b\\par\n\\page c\\par\n\\page\\line\\page d\\par"),
              std::string::npos)
        << rtf.str();
}

namespace {

// A sink in the PDF's units that takes its lines as cells or as spans, and
// keeps each line unit by unit.
template <bool Spans>
class UnitsSink : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    UnitsSink() : LineComposer(static_cast<dxconv::LineSink &>(*this)) {}
    std::vector<std::vector<dxconv::LineCell>> lines;

  private:
    void line(const dxconv::ComposedLine &l) override {
        std::vector<dxconv::LineCell> units(l.columns);
        if (!Spans) {
            std::copy(l.cells, l.cells + l.columns, units.begin());
        } else {
            for (size_t i = 0; i < l.spanCount; ++i) {
                const dxconv::LineSpan &s = l.spans[i];
                ASSERT_LE(static_cast<size_t>(s.at + s.width), l.columns);
                units[static_cast<size_t>(s.at)] = s.cell;
                for (int u = 1; u < s.width; ++u)
                    units[static_cast<size_t>(s.at + u)] =
                        dxconv::LineCell::cover_of(s.cell.format);
            }
        }
        lines.push_back(units);
    }
    void page_break() override {}
    int units_per_column() const override { return 24; }
    int advance(const dxconv::CharFormat &f) const override { return f.halfPoints; }
    bool wants_spans() const override { return Spans; }
};

}  // namespace

TEST(ParagraphLayout, ATabMovesAtLeastAColumnInTheTrueDensity) {
    // "many up" at pitch 7 (34 units a character) ends 2 units short of
    // column 10: a stop there, or a right stop whose text would start there,
    // is less than a column on, and the tab goes past it as past a stop at
    // the text's end ("upbefore").  At pitch 10 a stop a column on is the
    // tab's.
    struct Case {
        int32_t halfPoints;
        std::vector<std::pair<int16_t, int>> stops;  // type, column
        int at;                                      // the unit "b" starts at
    } cases[] = {
        {34, {{1, 10}, {1, 20}}, 20 * 24},
        {34, {{1, 10}}, 16 * 24},      // past every stop: the grid of 8 columns
        {34, {{2, 11}}, 7 * 34 + 24},  // a right stop: a column after the text
        {24, {{1, 8}, {1, 20}}, 8 * 24},
    };
    for (const Case &c : cases) {
        UnitsSink<false> s;
        s.on_tabs_begin();
        for (const auto &[type, column] : c.stops) {
            SoTabStop t{};
            t.type = type;
            t.position = kMargin + column * kCol;
            s.on_tab(t);
        }
        s.on_tabs_end();
        s.on_pitch(c.halfPoints);
        text(s, "many up");
        s.on_special(1, 1);
        s.on_pitch(24);
        text(s, "b");
        s.on_break(1, 0);
        ASSERT_EQ(s.lines.size(), 1u) << c.halfPoints;
        const auto &units = s.lines[0];
        const auto b = std::find_if(units.begin(), units.end(), [](const dxconv::LineCell &u) {
            return u.len == 1 && u.bytes[0] == 'b';
        });
        EXPECT_EQ(b - units.begin(), c.at) << c.halfPoints << " " << c.stops.size();
    }
}

TEST(ParagraphLayout, ALineAsSpansIsTheLineAsCells) {
    // Justified lines with an underline through their gaps, a centred line,
    // wide and narrow type, a tab's underlined gap and a word longer than
    // the line: the spans cover the units the cells hold.
    const auto calls = [](dxhost::Writer &w) {
        w.on_align(SO_ALIGN_4);
        w.on_indents(kMargin, right_for(40), kMargin);
        for (int i = 0; i < 12; ++i) text(w, "words to set ");
        w.on_attr(SO_ATTR_4, 1);
        for (int i = 0; i < 6; ++i) text(w, "under lined ");
        w.on_pitch(16);
        for (int i = 0; i < 6; ++i) text(w, "small type ");
        w.on_pitch(48);
        text(w, "wide type and ");
        w.on_attr(SO_ATTR_4, 0);
        w.on_pitch(24);
        text(w, "a");
        w.on_char(0);
        text(w, "b done");
        w.on_break(1, 0);
        w.on_align(SO_ALIGN_3);
        para(w, "centred");
        w.on_align(SO_ALIGN_1);
        w.on_attr(SO_ATTR_4, 1);
        text(w, "tab");
        w.on_special(1, 1);
        text(w, "gap ");
        text(w, std::string(60, 'x'));
        w.on_break(1, 0);
    };
    UnitsSink<false> cells;
    UnitsSink<true> spans;
    for (dxhost::Writer *w :
         {static_cast<dxhost::Writer *>(&cells), static_cast<dxhost::Writer *>(&spans)}) {
        calls(*w);
        w->on_break(2, 0);
        w->end();
    }
    ASSERT_GT(cells.lines.size(), 8u);
    ASSERT_EQ(spans.lines.size(), cells.lines.size());
    for (size_t l = 0; l < cells.lines.size(); ++l) {
        ASSERT_EQ(spans.lines[l].size(), cells.lines[l].size()) << "line " << l;
        for (size_t u = 0; u < cells.lines[l].size(); ++u) {
            const dxconv::LineCell &a = cells.lines[l][u], &b = spans.lines[l][u];
            ASSERT_TRUE(std::equal(a.bytes, a.bytes + 3, b.bytes) && a.len == b.len &&
                        a.format == b.format && a.item == b.item && a.covered == b.covered)
                << "line " << l << " unit " << u;
        }
    }
}

namespace {

// The line heights an RTF document states, in order.
std::vector<std::string> line_heights(const std::string &rtf) {
    std::vector<std::string> heights;
    for (size_t at = rtf.find("\\sl"); at != std::string::npos; at = rtf.find("\\sl", at + 1))
        if (rtf.compare(at, 7, "\\slmult") != 0)
            heights.push_back(rtf.substr(at, rtf.find('\\', at + 1) - at));
    return heights;
}

}  // namespace

// RTF states the line height the PDF spaces a piece's lines by: the
// largest type in the piece (a large word on its first line, the lines
// after a page break too), a ruler inside the paragraph beginning a piece
// of its own; a change of type just before the paragraph's end is no
// content of it.
TEST(ParagraphLayout, RtfSpacesAPieceByItsLargestType) {
    const std::string rtf = written<dxconv::RtfWriter>([](dxhost::Writer &w) {
        w.on_indents(kMargin, right_for(20), kMargin);
        w.on_pitch(48);
        text(w, "Big ");
        w.on_pitch(24);
        text(w, "word word word word word word ");
        w.on_special(4, 1);
        text(w, "word word ");
        w.on_indents(kMargin + 2 * kCol, right_for(20), kMargin + 2 * kCol);
        text(w, "word word word word word word");
        w.on_pitch(48);
        w.on_break(1, 0);
        w.on_pitch(24);
        text(w, "word");
        w.on_break(1, 0);
    });
    EXPECT_EQ(line_heights(rtf), (std::vector<std::string>{"\\sl-480", "\\sl-240"})) << rtf;
    // An indent tab on a later line ends the paragraph where that line
    // begins: the part before keeps the large type, the rest has its own.
    const std::string split = written<dxconv::RtfWriter>([](dxhost::Writer &w) {
        w.on_indents(kMargin, right_for(20), kMargin);
        w.on_pitch(48);
        text(w, "Big ");
        w.on_pitch(24);
        text(w, "word word word word word word word word ");
        w.on_special(1, 1);
        w.on_indents(kMargin + 8 * kCol, right_for(20), kMargin);
        text(w, "word word word word word word");
        w.on_break(1, 0);
    });
    EXPECT_EQ(line_heights(split), (std::vector<std::string>{"\\sl-480", "\\sl-240"})) << split;
}
