// The writers fed call sequences directly, as the module makes them.
#include "calls.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"
#ifdef DXWRITERS_HAVE_ZIP
#include "writers/docx_writer.h"
#include "writers/odt_writer.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

using namespace dxtest;

namespace {

dxhost::DocumentInfo info_named(const std::string &name) {
    dxhost::DocumentInfo i;
    i.path = "dir/" + name;
    i.baseName = name;
    return i;
}

// A writer of each kind that lays out the page, by name.
std::unique_ptr<dxhost::Writer> page_writer(const std::string &kind, std::ostream &out) {
    if (kind == "layout") return std::make_unique<dxconv::LayoutWriter>(out);
    if (kind == "html") return std::make_unique<dxconv::HtmlWriter>(out);
    return std::make_unique<dxconv::RtfWriter>(out);
}

// Codes of every kind in a long pseudo-random mix: ASCII in stretches of
// eight and more, the characters each format escapes, glyphs, code 0 and
// the upper half.
std::vector<uint8_t> mixed_codes(size_t n) {
    static const char escaped[] = "&<>\"\\{}";
    std::vector<uint8_t> codes;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        if (r % 16 == 0)
            codes.push_back(static_cast<uint8_t>(escaped[(r >> 4) % 7]));
        else
            codes.push_back(static_cast<uint8_t>(r % 8 ? 0x20 + r % 0x5F : r >> 8));
    }
    return codes;
}

}  // namespace

// --- every writer -------------------------------------------------------------

TEST(Writers, RunsOfTextWriteWhatSingleCharactersWrite) {
    // The Document hands text over in runs; a run must come out as the same
    // characters one at a time do, escaping included, in every format.
    const std::vector<uint8_t> codes = mixed_codes(100000);
    using Make = std::function<std::unique_ptr<dxhost::Writer>(std::ostream &)>;
    const std::vector<std::pair<const char *, Make>> kinds = {
        {"html", [](std::ostream &o) { return std::make_unique<dxconv::HtmlWriter>(o); }},
        {"rtf", [](std::ostream &o) { return std::make_unique<dxconv::RtfWriter>(o); }},
        {"trace", [](std::ostream &o) { return std::make_unique<dxconv::TraceWriter>(o); }},
        {"layout", [](std::ostream &o) { return std::make_unique<dxconv::LayoutWriter>(o); }},
    };
    for (const auto &[name, make] : kinds) {
        std::ostringstream one, runs;
        auto byChar = make(one), byRun = make(runs);
        for (auto *w : {byChar.get(), byRun.get()}) {
            w->begin(info_named("x"));
            w->on_attr(2, 1);  // a run of text inside markup
        }
        for (uint8_t c : codes) byChar->on_char(c);
        byRun->on_text(codes.data(), 3);
        byRun->on_text(codes.data() + 3, codes.size() - 3);
        for (auto *w : {byChar.get(), byRun.get()}) {
            w->on_break(1, 0);
            w->on_break(2, 0);
            w->end();
        }
        EXPECT_EQ(runs.str(), one.str()) << name;
        EXPECT_GT(runs.str().size(), codes.size() / 2) << name;
    }
}

TEST(Writers, TextAfterAnOverflowingRightOrDecimalTabKeepsASpace) {
    // A right stop at column 14 and a decimal stop at column 30.  Where the
    // text after a tab does not fit before its stop it follows the text
    // before with one space; where it fits it is lined up.
    struct Case {
        const char *before, *after;
        const char *layout, *html, *rtf;
    } cases[] = {
        {"this first", "right-aligned-text-too-long",  // longer than the room
         "this first right-aligned-text-too-long", "width:1ch", "this first \\tab right"},
        {"abcdefghij", "wxyz",  // ends exactly at the text before: no room
         "abcdefghij wxyz", "width:1ch", "abcdefghij \\tab wxyz"},
        {"abc", "wxyz", "abc       wxyz", "width:7ch", "abc\\tab wxyz"},  // fits
    };
    for (const Case &c : cases) {
        for (const char *kind : {"layout", "html", "rtf"}) {
            std::ostringstream out;
            auto w = page_writer(kind, out);
            w->begin(info_named("x"));
            ruler(*w, {{2, 720 + 14 * 144}, {4, 720 + 30 * 144}});
            text(*w, c.before);
            w->on_special(1, 1);
            text(*w, c.after);
            w->on_break(1, 0);
            w->on_break(2, 0);
            w->end();
            const std::string want = std::string(kind) == "layout" ? std::string(c.layout) + "\n"
                                     : std::string(kind) == "html" ? c.html
                                                                   : c.rtf;
            if (std::string(kind) == "layout")
                EXPECT_EQ(out.str(), want) << c.before;
            else
                EXPECT_NE(out.str().find(want), std::string::npos) << kind << ": " << out.str();
        }
    }
    // A decimal stop: the full stop of a number too long for it.
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    ruler(w, {{4, 720 + 8 * 144}});
    text(w, "def");
    w.on_special(1, 1);
    text(w, "12345678901234567.5");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "def 12345678901234567.5\n");
}

// Past a paragraph's first line the reader of RTF (and DOCX, ODT) wraps the
// lines itself: which stop a tab meets there is its own, so a space stands
// before a tab wherever the ruler has a right or decimal stop; before a tab
// on the first line whose text fits, none does.
TEST(RtfWriter, SpaceBeforeATabOnAWrappedLine) {
    struct Case {
        bool rightStop;
        const char *before;
        bool space;
    } cases[] = {
        {true, "short", false},
        {true, "a line of words long enough to wrap past the right indent of the page, and more x",
         true},
        {false, "a line of words long enough to wrap past the right indent of the page, and more x",
         false},
    };
    for (const Case &c : cases) {
        std::ostringstream out;
        dxconv::RtfWriter w(out);
        w.begin(info_named("x"));
        ruler(w,
              {{1, 720 + 10 * 144}, {static_cast<int16_t>(c.rightStop ? 2 : 1), 720 + 40 * 144}});
        text(w, c.before);
        w.on_special(1, 1);
        text(w, "yz");
        w.on_break(1, 0);
        w.on_break(2, 0);
        w.end();
        const std::string tail = std::string(c.before).substr(std::string(c.before).size() - 1);
        EXPECT_NE(out.str().find(tail + (c.space ? " \\tab" : "\\tab")), std::string::npos)
            << c.before << ": " << out.str();
    }
}

TEST(Writers, NothingLeftOfTheLeftMarginOrPastColumn79) {
    // A ruler with its left edge at column 0 (the paper's edge, left of the
    // margin at column 5), its right edge at column 90 and a tab stop at
    // column 3: the text starts at the margin and ends at column 79.
    for (const char *kind : {"layout", "html", "rtf"}) {
        std::ostringstream out;
        auto w = page_writer(kind, out);
        w->begin(info_named("x"));
        ruler(*w, {{1, 3 * 144}});
        w->on_indents(0, DX_RIGHT_EDGE - 90 * DX_TWIPS_PER_COLUMN, 0);
        text(*w, std::string(70, 'a') + " bbbbbbbbbb");
        w->on_break(1, 0);
        w->on_indents(720 + 2 * 144, 0, 0);  // a first line left of the margin
        text(*w, "c");
        w->on_break(1, 0);
        w->on_break(2, 0);
        w->end();
        const std::string s = out.str();
        if (std::string(kind) == "layout") {
            EXPECT_EQ(s, std::string(70, 'a') + "\nbbbbbbbbbb\nc\n");
        } else if (std::string(kind) == "html") {
            EXPECT_NE(s.find("<p>" + std::string(70, 'a') + " bbbbbbbbbb</p>"), std::string::npos)
                << s;
            EXPECT_NE(s.find("<p style=\"margin-left:2ch;text-indent:-2ch;\">c</p>"),
                      std::string::npos)
                << s;
        } else {
            EXPECT_NE(s.find("\\pard\\li0\\ri0\\fi0\\sl-240\\slmult0\\ql aaa"), std::string::npos)
                << s;
            EXPECT_NE(s.find("\\pard\\li288\\ri0\\fi-288\\sl-240\\slmult0\\ql c"),
                      std::string::npos)
                << s;
            EXPECT_EQ(s.find("\\tx"), std::string::npos) << s;  // the stop is off the area
        }
    }
}

TEST(Writers, ALongParagraphIsWrittenAsItComes) {
    // Megabytes of one paragraph: the layout writes each line as soon as it
    // is complete, the HTML writes the paragraph once it is too long to keep
    // back, so that what is not yet written stays small.
    const std::string words = "lorem ipsum dolor sit amet consectetur ";
    for (const char *kind : {"layout", "html", "rtf"}) {
        std::ostringstream out;
        auto w = page_writer(kind, out);
        w->begin(info_named("x"));
        size_t fed = 0;
        for (int i = 0; i < 50000; ++i) {
            w->on_text(reinterpret_cast<const uint8_t *>(words.data()), words.size());
            fed += words.size();
        }
        const size_t written = out.str().size();
        EXPECT_GT(written + 256 * 1024, fed) << kind << " keeps back " << fed - written;
        w->on_break(1, 0);
        w->end();
        EXPECT_GE(out.str().size(), fed) << kind;  // all of it, lines and markup added
    }
}
// --- text -------------------------------------------------------------------

TEST(TextWriter, OneLinePerParagraphWithSpecialsAndGlyphs) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    w.begin(info_named("a.dx"));
    w.on_attr(2, 1);  // attributes leave no trace in plain text
    text(w, "Name");
    w.on_special(1, 1);  // tab
    text(w, "Price");
    w.on_special(3, 1);  // soft word end: nothing
    w.on_break(1, 0);
    w.on_break(1, 0);  // an empty paragraph is an empty line
    text(w, "a");
    w.on_special(6, 1);  // no-break space
    text(w, "b");
    w.on_char(0x14);      // pilcrow
    w.on_char(0x81);      // u umlaut
    w.on_special(4, 1);   // page break
    w.on_special(99, 1);  // unknown: nothing
    w.on_char(0);         // not a character
    w.on_break(2, 0);     // the last paragraph ends its line too
    w.end();
    EXPECT_EQ(out.str(), "Name\tPrice\n\na\u00A0b\u00B6\u00FC\f\n");
}

TEST(TextWriter, EndAfterParagraphEndAddsNoLine) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    para(w, "x");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "x\n");
}

TEST(TextWriter, RunsOfTextWriteWhatSingleCharactersWrite) {
    // Every code, then a long run of mixed codes: ASCII in stretches of
    // eight and more, glyphs, code 0 and the upper half in between, and far
    // more than the writer converts or gathers at once.
    std::vector<uint8_t> codes;
    for (int c = 0; c < 256; ++c) codes.push_back(static_cast<uint8_t>(c));
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        codes.push_back(static_cast<uint8_t>(r % 8 ? 0x20 + r % 0x5F : r >> 8));
    }
    std::ostringstream one, runs;
    dxconv::TextWriter byChar(one), byRun(runs);
    for (uint8_t c : codes) byChar.on_char(c);
    byChar.on_break(2, 0);
    byRun.on_text(codes.data(), 1);
    byRun.on_text(codes.data() + 1, 7);
    byRun.on_text(codes.data() + 8, codes.size() - 8);
    byRun.on_break(2, 0);
    EXPECT_EQ(runs.str(), one.str());
    EXPECT_EQ(runs.str().compare(0, 3, "\u263A"), 0);  // code 1, the first glyph
}

TEST(TextWriter, RunOfNothingButCodeZeroOpensNoLine) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    const uint8_t zeros[9] = {};
    para(w, "x");
    w.on_text(zeros, sizeof zeros);
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "x\n");
}

// --- layout -----------------------------------------------------------------

TEST(LayoutWriter, IndentsAndWrapAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left indent at column 2, first line at column 4, text edge at column 12.
    w.on_indents(720 + 2 * 144, right_for(12), 720 + 4 * 144);
    para(w, "aaa bbb ccc dd");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "    aaa bbb\n"
              "  ccc dd\n");
}

TEST(LayoutWriter, WordLongerThanTheLineIsBrokenAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720 + 144, right_for(6), 720 + 144);
    para(w, "ab abcdefghijkl c");
    w.end();
    EXPECT_EQ(out.str(),
              " ab\n"
              " abcde\n"
              " fghij\n"
              " kl c\n");
}

TEST(LayoutWriter, CentredAndJustifiedLines) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720, right_for(10), 720);
    w.on_align(3);
    para(w, "abcd");
    w.on_align(4);
    para(w, "a b cc dddd e");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "   abcd\n"     // (10 - 4) / 2 columns in
              "a   b   cc\n"  // widened to the full 10 columns
              "dddd e\n");    // the last line is not
}

TEST(LayoutWriter, TabStopsOfEachType) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left stop at column 6, right stop at column 14, decimal at column 20.
    ruler(w, {{1, 720 + 6 * 144}, {2, 720 + 14 * 144}, {4, 720 + 20 * 144}});
    text(w, "ab");
    w.on_special(1, 1);
    text(w, "cd");
    w.on_special(1, 1);
    text(w, "123");
    w.on_special(1, 1);
    text(w, "45.67");
    w.on_break(1, 0);
    w.on_special(1, 1);  // a new paragraph counts from its own indent again
    text(w, "x");
    w.on_break(1, 0);
    w.end();
    // "cd" at the left stop, "123" ending at the right one, the '.' at 20.
    EXPECT_EQ(out.str(),
              "ab    cd   123    45.67\n"
              "      x\n");
}

TEST(LayoutWriter, TabPastEveryStopGoesToTheNextEighthColumn) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    text(w, "abc");
    w.on_special(1, 1);
    text(w, "d");
    w.on_break(1, 0);
    w.end();
    EXPECT_EQ(out.str(), "abc     d\n");
}

TEST(LayoutWriter, LeadingSpacesPastTheRightIndentStartTheNextLine) {
    // A line of nothing but spaces, however many: the word starts the next
    // line, and the writer holds no more than a line.
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720, right_for(10), 720);
    text(w, std::string(100000, ' ') + "word");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "\nword\n");
}

TEST(LayoutWriter, DoubleSpacingAndPageBreak) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_spacing(3, 480, 0, 0);
    para(w, "a");
    w.on_spacing(3, 240, 0, 0);
    text(w, "b");
    w.on_special(4, 1);
    text(w, "c");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "a\n\nb\n\f\nc\n");
}

// --- HTML -------------------------------------------------------------------

TEST(HtmlWriter, StandalonePageWithEscapedText) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("a<b>.dx"));
    para(w, "1 < 2 & \"3\" > 0");
    w.on_break(1, 0);
    w.on_break(2, 0);
    w.end();
    const std::string html = out.str();
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
    EXPECT_NE(html.find("<title>a&lt;b&gt;.dx</title>"), std::string::npos);
    EXPECT_NE(html.find("<style>"), std::string::npos);
    EXPECT_NE(html.find("<p>1 &lt; 2 &amp; &quot;3&quot; &gt; 0</p>\n<p><br></p>\n</div>"),
              std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 16), "</body>\n</html>\n");
}

TEST(HtmlWriter, ParagraphLayoutAsStyle) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    w.on_indents(720 + 5 * 144, 288, 720 + 8 * 144);
    w.on_align(3);
    w.on_spacing(3, 480, 0, 0);
    para(w, "x");
    w.on_indents(720, 0, 720);
    w.on_align(4);
    w.on_spacing(3, 240, 0, 0);
    para(w, "y");
    w.end();
    EXPECT_NE(out.str().find("<p style=\"margin-left:5ch;margin-right:2ch;text-indent:3ch;"
                             "text-align:center;line-height:24pt;\">x</p>\n"
                             "<p style=\"text-align:justify;\">y</p>"),
              std::string::npos)
        << out.str();
}

TEST(HtmlWriter, AttributesAsBalancedMarkup) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    text(w, "a");
    w.on_attr(2, 1);
    text(w, "b");
    w.on_attr(10, 1);
    text(w, "c");
    w.on_attr(2, 0);
    text(w, "d");
    w.on_break(1, 0);  // italic runs on into the next paragraph
    w.on_attr(4, 1);
    w.on_attr(11, 1);
    text(w, "e");
    w.on_attr(10, 0);
    w.on_attr(4, 0);
    w.on_attr(11, 0);
    w.on_pitch(20);
    text(w, "f");
    w.on_break(2, 0);
    w.end();
    EXPECT_NE(
        out.str().find("<p>a<b>b</b><b><i>c</i></b><i>d</i></p>\n"
                       "<p><i><u><s>e</s></u></i><span style=\"font-size:10pt\">f</span></p>"),
        std::string::npos)
        << out.str();
}

TEST(HtmlWriter, TabsSpanToTheirStop) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    ruler(w, {{1, 720 + 10 * 144}, {2, 720 + 20 * 144}});
    text(w, "abc");
    w.on_special(1, 1);  // from column 3 to the left stop at 10
    text(w, "d");
    w.on_special(1, 1);  // right stop at 20: "42", a space and "§" end there
    text(w, "42");
    w.on_special(6, 1);
    w.on_char(0x15);
    w.on_special(4, 1);
    w.on_break(1, 0);
    w.end();
    EXPECT_NE(out.str().find("<p>abc<span class=\"tab\" style=\"width:7ch\">\t</span>d"
                             "<span class=\"tab\" style=\"width:5ch\">\t</span>42&nbsp;\u00A7"
                             "<span class=\"page-break\"></span></p>"),
              std::string::npos)
        << out.str();
}

TEST(HtmlWriter, ParagraphTakesTheLayoutItEndsWith) {
    // An indent tab moves the left edge after the first words: the
    // paragraph's tag carries the layout in force at its end.
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    w.on_indents(720 + 3 * 144, 0, 720 + 3 * 144);
    text(w, "1.");
    w.on_special(1, 1);
    w.on_indents(720 + 8 * 144, 0, 720 + 3 * 144);
    text(w, "item");
    w.on_break(1, 0);
    w.end();
    EXPECT_NE(out.str().find("<p style=\"margin-left:8ch;text-indent:-5ch;\">1.<span"),
              std::string::npos)
        << out.str();
}

TEST(HtmlWriter, NoLineIsDrawnOverAnother) {
    // Half spacing stays at the single line; type larger than the line
    // makes its line taller.
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    w.on_spacing(3, 120, 0, 0);
    para(w, "half");
    w.on_pitch(48);  // pitch 5: 24-point type
    para(w, "big");
    w.on_spacing(3, 480, 0, 0);
    para(w, "double");
    w.end();
    const std::string s = out.str();
    EXPECT_NE(s.find("<p>half</p>\n"
                     "<p><span style=\"font-size:24pt;line-height:24pt\">big</span></p>\n"
                     "<p style=\"line-height:24pt;\"><span "
                     "style=\"font-size:24pt;line-height:24pt\">double</span></p>"),
              std::string::npos)
        << s;
    EXPECT_EQ(s.find("line-height:6pt"), std::string::npos);
}

// --- RTF --------------------------------------------------------------------

TEST(RtfWriter, DocumentFrameAndPage) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("a{b}.dx"));
    para(w, "x");
    w.on_break(2, 0);
    w.end();
    const std::string rtf = out.str();
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fmodern"), std::string::npos);
    EXPECT_NE(rtf.find("{\\title a\\{b\\}.dx}"), std::string::npos);
    EXPECT_NE(rtf.find("\\paperw12240\\paperh15840\\margl720\\margr792"), std::string::npos);
    EXPECT_EQ(rtf.substr(rtf.size() - 8), "x\\par\n}\n");
}

TEST(RtfWriter, ParagraphPropertiesInTwips) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("x"));
    ruler(w, {{1, 2304}, {2, 4320}, {4, 5040}});
    w.on_indents(1440, 288, 2160);
    w.on_spacing(3, 480, 0, 0);
    w.on_align(3);
    para(w, "a");
    para(w, "b");  // unchanged: no new \pard
    w.on_align(4);
    para(w, "c");
    w.end();
    const std::string rtf = out.str();
    EXPECT_NE(rtf.find("\\pard\\li720\\ri288\\fi720\\sl-480\\slmult0\\qc"
                       "\\tx1584\\tqr\\tx3600\\tqdec\\tx4320 a\\par\nb\\par\n"
                       "\\pard\\li720\\ri288\\fi720\\sl-480\\slmult0\\qj"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, CharactersAttributesAndSpecials) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("x"));
    w.on_attr(2, 1);
    text(w, "B");
    w.on_attr(2, 0);
    w.on_attr(4, 1);
    w.on_attr(10, 1);
    w.on_attr(11, 1);
    text(w, " ");
    w.on_attr(4, 0);
    w.on_attr(10, 0);
    w.on_attr(11, 0);
    w.on_pitch(20);
    text(w, "{\\}");
    w.on_special(1, 1);
    w.on_char(0x18);  // up arrow, U+2191
    w.on_char(0x81);  // u umlaut, U+00FC
    text(w, "n");     // no delimiter after a hex escape
    w.on_special(6, 1);
    text(w, "n");
    w.on_special(4, 1);
    w.on_special(3, 1);  // nothing
    w.on_break(1, 0);
    w.end();
    const std::string rtf = out.str();
    EXPECT_NE(rtf.find("\\b B\\b0\\i\\ul\\strike  \\i0\\ulnone\\strike0\\fs20 \\{\\\\\\}"
                       "\\tab\\u8593\\'3f\\u252\\'fcn\\~n\\par\n"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, TitleOutsideAsciiAsUnicodeEscapes) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("M\u00fcller \xff.dx"));  // u umlaut, and a byte that is not UTF-8
    w.end();
    EXPECT_NE(out.str().find("{\\title M\\u252\\'fcller \\u-3\\'3f.dx}"), std::string::npos)
        << out.str();
}

TEST(RtfWriter, UnicodeInDecimal) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("x"));
    w.on_char(0xDB);  // full block, U+2588: still below 0x8000
    w.on_break(1, 0);
    w.end();
    EXPECT_NE(out.str().find("\\u9608\\'3f\\par"), std::string::npos) << out.str();
}

// --- trace ------------------------------------------------------------------

TEST(TraceWriter, EveryCallWithNamedArguments) {
    std::ostringstream out;
    dxconv::TraceWriter w(out);
    w.on_section(0);
    w.on_spacing(3, 240, 0, 0);
    w.on_align(1);
    ruler(w, {{4, 1152}});
    w.on_indents(720, 0, 720);
    w.on_attr(2, 1);
    w.on_pitch(20);
    w.on_char(65);
    w.on_char('"');
    w.on_char(0x14);  // pilcrow
    w.on_special(1, 1);
    w.on_break(1, 0);
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "{\"call\":\"SoSection\",\"section\":0}\n"
              "{\"call\":\"SoSpacing\",\"kind\":3,\"spacing\":240,\"before\":0,\"after\":0}\n"
              "{\"call\":\"SoAlign\",\"align\":1}\n"
              "{\"call\":\"SoTabsBegin\"}\n"
              "{\"call\":\"SoTab\",\"type\":4,\"alignChar\":46,\"leader\":32,\"position\":1152}\n"
              "{\"call\":\"SoTabsEnd\"}\n"
              "{\"call\":\"SoMargins\",\"left\":720,\"right\":11520}\n"
              "{\"call\":\"SoIndents\",\"left\":720,\"right\":0,\"first\":720}\n"
              "{\"call\":\"SoAttr\",\"attr\":2,\"on\":1}\n"
              "{\"call\":\"SoPitch\",\"value\":20}\n"
              "{\"call\":\"SoChar\",\"ch\":65,\"text\":\"A\"}\n"
              "{\"call\":\"SoChar\",\"ch\":34,\"text\":\"\\\"\"}\n"
              "{\"call\":\"SoChar\",\"ch\":20,\"text\":\"\u00B6\"}\n"
              "{\"call\":\"SoSpecial\",\"code\":1,\"count\":1}\n"
              "{\"call\":\"SoBreak\",\"kind\":1,\"flags\":0}\n"
              "{\"call\":\"SoBreak\",\"kind\":2,\"flags\":0}\n");
}

// --- DOCX and ODT -------------------------------------------------------------
#ifdef DXWRITERS_HAVE_ZIP

// The package is built in temporary files: where none can be made, the
// output is marked failed with nothing written, never a partial package.
TEST(OfficeWriters, NoTemporaryFileNoPartialPackage) {
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/dxconv-test", 1);
    for (const char *kind : {"docx", "odt"}) {
        SCOPED_TRACE(kind);
        std::ostringstream out;
        std::unique_ptr<dxhost::Writer> w;
        if (std::string(kind) == "docx")
            w = std::make_unique<dxconv::DocxWriter>(out, dxconv::Paper::Letter);
        else
            w = std::make_unique<dxconv::OdtWriter>(out, dxconv::Paper::Letter);
        w->begin(info_named("a.dx"));
        para(*w, "text");
        w->on_break(1, 0);
        w->end();
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
#endif  // DXWRITERS_HAVE_ZIP
