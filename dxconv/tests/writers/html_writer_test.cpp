// The HTML writer.
#include "calls.h"
#include "writers/html_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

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

TEST(HtmlWriter, TextHeldAfterATabKeepsTheFormatOfEachPart) {
    // What follows a tab is held until the next tab, the paragraph's end or
    // the end of the lookahead, and handed on in runs of one format: the
    // runs as the document hands them over, code 0 among them, a no-break
    // space between, and a run that goes on past the lookahead.
    std::ostringstream out;
    dxconv::HtmlWriter w(out);
    w.begin(info_named("x"));
    const uint8_t ab[] = {'a', 0, 'b'}, cd[] = {'c', 'd'};
    const std::string longRun(300, 'x');
    w.on_special(1, 1);
    w.on_text(ab, 3);
    w.on_attr(2, 1);
    w.on_text(cd, 2);
    w.on_special(6, 1);
    w.on_text(ab, 1);
    w.on_attr(2, 0);
    w.on_text(reinterpret_cast<const uint8_t *>(longRun.data()), longRun.size());
    w.on_break(1, 0);
    w.end();
    EXPECT_NE(
        out.str().find("<p><span class=\"tab\" style=\"width:8ch\">\t</span>ab<b>cd&nbsp;a</b>" +
                       longRun + "</p>"),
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
