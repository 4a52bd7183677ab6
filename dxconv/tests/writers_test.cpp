// The writers fed call sequences directly, as the module makes them.
#include "calls.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace dxtest;

namespace {

dxhost::DocumentInfo infoNamed(const std::string &name) {
    dxhost::DocumentInfo i;
    i.path = "dir/" + name;
    i.baseName = name;
    return i;
}

} // namespace

// --- text -------------------------------------------------------------------

TEST(TextWriter, OneLinePerParagraphWithSpecialsAndGlyphs) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    w.begin(infoNamed("a.dx"));
    w.onAttr(2, 1); // attributes leave no trace in plain text
    text(w, "Name");
    w.onSpecial(1, 1); // tab
    text(w, "Price");
    w.onSpecial(3, 1); // soft word end: nothing
    w.onBreak(1, 0);
    w.onBreak(1, 0); // an empty paragraph is an empty line
    text(w, "a");
    w.onSpecial(6, 1); // no-break space
    text(w, "b");
    w.onChar(0x14); // pilcrow
    w.onChar(0x81); // u umlaut
    w.onSpecial(4, 1); // page break
    w.onSpecial(99, 1); // unknown: nothing
    w.onChar(0);        // not a character
    w.onBreak(2, 0);    // the last paragraph ends its line too
    w.end();
    EXPECT_EQ(out.str(), "Name\tPrice\n\na\u00A0b\u00B6\u00FC\f\n");
}

TEST(TextWriter, EndAfterParagraphEndAddsNoLine) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    para(w, "x");
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(), "x\n");
}

TEST(TextWriter, RunsOfTextWriteWhatSingleCharactersWrite) {
    // Every code, then a long run of mixed codes: ASCII in stretches of
    // eight and more, glyphs, code 0 and the upper half in between, and far
    // more than the writer converts or gathers at once.
    std::vector<uint8_t> codes;
    for (int c = 0; c < 256; ++c)
        codes.push_back(static_cast<uint8_t>(c));
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 16;
        codes.push_back(static_cast<uint8_t>(r % 8 ? 0x20 + r % 0x5F : r >> 8));
    }
    std::ostringstream one, runs;
    dxconv::TextWriter byChar(one), byRun(runs);
    for (uint8_t c : codes)
        byChar.onChar(c);
    byChar.onBreak(2, 0);
    byRun.onText(codes.data(), 1);
    byRun.onText(codes.data() + 1, 7);
    byRun.onText(codes.data() + 8, codes.size() - 8);
    byRun.onBreak(2, 0);
    EXPECT_EQ(runs.str(), one.str());
    EXPECT_EQ(runs.str().compare(0, 3, "\u263A"), 0); // code 1, the first glyph
}

TEST(TextWriter, RunOfNothingButCodeZeroOpensNoLine) {
    std::ostringstream out;
    dxconv::TextWriter w(out);
    const uint8_t zeros[9] = {};
    para(w, "x");
    w.onText(zeros, sizeof zeros);
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(), "x\n");
}

// --- layout -----------------------------------------------------------------

TEST(LayoutWriter, IndentsAndWrapAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left indent at column 2, first line at column 4, text edge at column 12.
    w.onIndents(720 + 2 * 144, rightFor(12), 720 + 4 * 144);
    para(w, "aaa bbb ccc dd");
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(), "    aaa bbb\n"
                         "  ccc dd\n");
}

TEST(LayoutWriter, WordLongerThanTheLineIsBrokenAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.onIndents(720 + 144, rightFor(6), 720 + 144);
    para(w, "ab abcdefghijkl c");
    w.end();
    EXPECT_EQ(out.str(), " ab\n"
                         " abcde\n"
                         " fghij\n"
                         " kl c\n");
}

TEST(LayoutWriter, CentredAndJustifiedLines) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.onIndents(720, rightFor(10), 720);
    w.onAlign(3);
    para(w, "abcd");
    w.onAlign(4);
    para(w, "a b cc dddd e");
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(), "   abcd\n"      // (10 - 4) / 2 columns in
                         "a   b   cc\n"   // widened to the full 10 columns
                         "dddd e\n");     // the last line is not
}

TEST(LayoutWriter, TabStopsOfEachType) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left stop at column 6, right stop at column 14, decimal at column 20.
    ruler(w, {{1, 720 + 6 * 144}, {2, 720 + 14 * 144}, {4, 720 + 20 * 144}});
    text(w, "ab");
    w.onSpecial(1, 1);
    text(w, "cd");
    w.onSpecial(1, 1);
    text(w, "123");
    w.onSpecial(1, 1);
    text(w, "45.67");
    w.onBreak(1, 0);
    w.onSpecial(1, 1); // a new paragraph counts from its own indent again
    text(w, "x");
    w.onBreak(1, 0);
    w.end();
    // "cd" at the left stop, "123" ending at the right one, the '.' at 20.
    EXPECT_EQ(out.str(), "ab    cd   123    45.67\n"
                         "      x\n");
}

TEST(LayoutWriter, TabPastEveryStopGoesToTheNextEighthColumn) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    text(w, "abc");
    w.onSpecial(1, 1);
    text(w, "d");
    w.onBreak(1, 0);
    w.end();
    EXPECT_EQ(out.str(), "abc     d\n");
}

TEST(LayoutWriter, DoubleSpacingAndPageBreak) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.onSpacing(3, 480, 0, 0);
    para(w, "a");
    w.onSpacing(3, 240, 0, 0);
    text(w, "b");
    w.onSpecial(4, 1);
    text(w, "c");
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(), "a\n\nb\n\f\nc\n");
}

// --- HTML -------------------------------------------------------------------

TEST(HtmlWriter, StandalonePageWithEscapedText) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(infoNamed("a<b>.dx"));
    para(w, "1 < 2 & \"3\" > 0");
    w.onBreak(1, 0);
    w.onBreak(2, 0);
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
    w.begin(infoNamed("x"));
    w.onIndents(720 + 5 * 144, 288, 720 + 8 * 144);
    w.onAlign(3);
    w.onSpacing(3, 480, 0, 0);
    para(w, "x");
    w.onIndents(720, 0, 720);
    w.onAlign(4);
    w.onSpacing(3, 240, 0, 0);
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
    w.begin(infoNamed("x"));
    text(w, "a");
    w.onAttr(2, 1);
    text(w, "b");
    w.onAttr(10, 1);
    text(w, "c");
    w.onAttr(2, 0);
    text(w, "d");
    w.onBreak(1, 0); // italic runs on into the next paragraph
    w.onAttr(4, 1);
    w.onAttr(11, 1);
    text(w, "e");
    w.onAttr(10, 0);
    w.onAttr(4, 0);
    w.onAttr(11, 0);
    w.onPitch(20);
    text(w, "f");
    w.onBreak(2, 0);
    w.end();
    EXPECT_NE(out.str().find("<p>a<b>b</b><b><i>c</i></b><i>d</i></p>\n"
                             "<p><i><u><s>e</s></u></i><span style=\"font-size:10pt\">f</span></p>"),
              std::string::npos)
        << out.str();
}

TEST(HtmlWriter, TabsSpanToTheirStop) {
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(infoNamed("x"));
    ruler(w, {{1, 720 + 10 * 144}, {2, 720 + 20 * 144}});
    text(w, "abc");
    w.onSpecial(1, 1); // from column 3 to the left stop at 10
    text(w, "d");
    w.onSpecial(1, 1); // right stop at 20: "42", a space and "§" end there
    text(w, "42");
    w.onSpecial(6, 1);
    w.onChar(0x15);
    w.onSpecial(4, 1);
    w.onBreak(1, 0);
    w.end();
    EXPECT_NE(out.str().find("<p>abc<span class=\"tab\" style=\"width:7ch\">\t</span>d"
                             "<span class=\"tab\" style=\"width:5ch\">\t</span>42&nbsp;\u00A7"
                             "<span class=\"page-break\"></span></p>"),
              std::string::npos)
        << out.str();
}

// --- RTF --------------------------------------------------------------------

TEST(RtfWriter, DocumentFrameAndPage) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(infoNamed("a{b}.dx"));
    para(w, "x");
    w.onBreak(2, 0);
    w.end();
    const std::string rtf = out.str();
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fmodern"), std::string::npos);
    EXPECT_NE(rtf.find("{\\title a\\{b\\}.dx}"), std::string::npos);
    EXPECT_NE(rtf.find("\\paperw12240\\paperh15840\\margl720\\margr864"), std::string::npos);
    EXPECT_EQ(rtf.substr(rtf.size() - 8), "x\\par\n}\n");
}

TEST(RtfWriter, ParagraphPropertiesInTwips) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(infoNamed("x"));
    ruler(w, {{1, 2304}, {2, 4320}, {4, 5040}});
    w.onIndents(1440, 288, 2160);
    w.onSpacing(3, 480, 0, 0);
    w.onAlign(3);
    para(w, "a");
    para(w, "b"); // unchanged: no new \pard
    w.onAlign(4);
    para(w, "c");
    w.end();
    const std::string rtf = out.str();
    EXPECT_NE(rtf.find("\\pard\\li720\\ri288\\fi720\\sl480\\slmult0\\qc"
                       "\\tx1584\\tqr\\tx3600\\tqdec\\tx4320 a\\par\nb\\par\n"
                       "\\pard\\li720\\ri288\\fi720\\sl480\\slmult0\\qj"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, CharactersAttributesAndSpecials) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(infoNamed("x"));
    w.onAttr(2, 1);
    text(w, "B");
    w.onAttr(2, 0);
    w.onAttr(4, 1);
    w.onAttr(10, 1);
    w.onAttr(11, 1);
    text(w, " ");
    w.onAttr(4, 0);
    w.onAttr(10, 0);
    w.onAttr(11, 0);
    w.onPitch(20);
    text(w, "{\\}");
    w.onSpecial(1, 1);
    w.onChar(0x18);      // up arrow, U+2191
    w.onChar(0x81);      // u umlaut, U+00FC
    text(w, "n");        // no delimiter after a hex escape
    w.onSpecial(6, 1);
    text(w, "n");
    w.onSpecial(4, 1);
    w.onSpecial(3, 1);   // nothing
    w.onBreak(1, 0);
    w.end();
    const std::string rtf = out.str();
    EXPECT_NE(rtf.find("\\b B\\b0\\i\\ul\\strike  \\i0\\ulnone\\strike0\\fs20 \\{\\\\\\}"
                       "\\tab\\u8593\\'3f\\u252\\'fcn\\~n\\page\\par\n"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, UnicodeInDecimal) {
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(infoNamed("x"));
    w.onChar(0xDB); // full block, U+2588: still below 0x8000
    w.onBreak(1, 0);
    w.end();
    EXPECT_NE(out.str().find("\\u9608\\'3f\\par"), std::string::npos) << out.str();
}

// --- trace ------------------------------------------------------------------

TEST(TraceWriter, EveryCallWithNamedArguments) {
    std::ostringstream out;
    dxconv::TraceWriter w(out);
    w.onSection(0);
    w.onSpacing(3, 240, 0, 0);
    w.onAlign(1);
    ruler(w, {{4, 1152}});
    w.onIndents(720, 0, 720);
    w.onAttr(2, 1);
    w.onPitch(20);
    w.onChar(65);
    w.onSpecial(1, 1);
    w.onBreak(1, 0);
    w.onBreak(2, 0);
    EXPECT_EQ(out.str(),
              "{\"call\":\"SoSection\",\"section\":0}\n"
              "{\"call\":\"SoSpacing\",\"rule\":3,\"spacing\":240,\"before\":0,\"after\":0}\n"
              "{\"call\":\"SoAlign\",\"align\":1}\n"
              "{\"call\":\"SoTabsBegin\"}\n"
              "{\"call\":\"SoTab\",\"type\":4,\"alignChar\":46,\"leader\":32,\"position\":1152}\n"
              "{\"call\":\"SoTabsEnd\"}\n"
              "{\"call\":\"SoMargins\",\"left\":720,\"right\":11520}\n"
              "{\"call\":\"SoIndents\",\"left\":720,\"right\":0,\"first\":720}\n"
              "{\"call\":\"SoAttr\",\"attr\":2,\"on\":1}\n"
              "{\"call\":\"SoPitch\",\"value\":20}\n"
              "{\"call\":\"SoChar\",\"ch\":65,\"text\":\"A\"}\n"
              "{\"call\":\"SoSpecial\",\"code\":1,\"count\":1}\n"
              "{\"call\":\"SoBreak\",\"kind\":1,\"flags\":0}\n"
              "{\"call\":\"SoBreak\",\"kind\":2,\"flags\":0}\n");
}
