// The RTF writer.
#include "calls.h"
#include "writers/rtf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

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

// A tab in a centred paragraph: the reader places the line and so its tabs,
// and one that meets no stop gives no room, so a space goes before it; in
// a left-aligned line the tab to a left stop keeps the words apart itself.
TEST(RtfWriter, SpaceBeforeATabInACentredLine) {
    for (const bool centred : {false, true}) {
        std::ostringstream out;
        dxconv::RtfWriter w(out);
        w.begin(info_named("x"));
        ruler(w, {{1, 720 + 10 * 144}, {1, 720 + 30 * 144}});
        if (centred) w.on_align(SO_ALIGN_3);
        text(w, "such");
        w.on_special(1, 1);
        text(w, "a heading");
        w.on_break(1, 0);
        w.on_break(2, 0);
        w.end();
        EXPECT_NE(out.str().find(centred ? "such \\tab" : "such\\tab"), std::string::npos)
            << centred << ": " << out.str();
    }
}

// An indent tab to a right stop: the text the stop would line up comes
// after the new indents, so a space before the tab keeps the label and the
// text apart where the reader's stop has no room for it ("likehis").
TEST(RtfWriter, SpaceBeforeAnIndentTabToARightStop) {
    for (const int16_t kind : {int16_t{1}, int16_t{2}}) {
        std::ostringstream out;
        dxconv::RtfWriter w(out);
        w.begin(info_named("x"));
        ruler(w, {{kind, 720 + 14 * 144}, {1, 720 + 30 * 144}});
        text(w, "label");
        w.on_special(1, 1);
        w.on_indents(720 + 14 * 144, 0, 720);
        text(w, "a text longer than its right stop can line up");
        w.on_break(1, 0);
        w.on_break(2, 0);
        w.end();
        EXPECT_NE(out.str().find(kind == 2 ? "label \\tab" : "label\\tab"), std::string::npos)
            << kind << ": " << out.str();
    }
}

// Text in a type other than ten to the inch is set at its true width, not
// a column a character: which stop the tab after it meets, and whether the
// stop's text fits, is the reader's ("clientforecast" at pitch 5), so a
// space goes before the tab; after a page break the line is counted afresh.
TEST(RtfWriter, SpaceBeforeATabAfterTextInAnotherPitch) {
    struct Case {
        int32_t halfPoints;
        bool pageBreak;  // between the text in that pitch and the tab's line
        const char *want;
    } cases[] = {
        {24, false, "client\\tab"},
        {48, false, "client \\tab"},
        {16, false, "client \\tab"},
        {48, true, "\\page\\fs24 label\\tab"},
    };
    for (const Case &c : cases) {
        std::ostringstream out;
        dxconv::RtfWriter w(out);
        w.begin(info_named("x"));
        ruler(w, {{2, 720 + 35 * 144}});
        w.on_pitch(c.halfPoints);
        text(w, "client");
        if (c.pageBreak) {
            w.on_special(4, 1);
            w.on_pitch(24);
            text(w, "label");
        }
        w.on_special(1, 1);
        w.on_pitch(24);
        text(w, "forecast words");
        w.on_break(1, 0);
        w.on_break(2, 0);
        w.end();
        EXPECT_NE(out.str().find(c.want), std::string::npos) << c.halfPoints << ": " << out.str();
    }
}

TEST(RtfWriter, SpaceAtATabAfterTheTextOfAnIndentTab) {
    // The text an indent tab's right or decimal stop lines up comes after
    // the new indents, unseen at the tab: where it ends is the reader's, so
    // the next tab keeps its text apart from it ("clientour").
    std::ostringstream out;
    dxconv::RtfWriter w(out);
    w.begin(info_named("x"));
    ruler(w, {{4, 720 + 4 * 144}, {2, 720 + 37 * 144}, {4, 720 + 55 * 144}, {4, 720 + 56 * 144}});
    w.on_indents(0, 144, 432);
    text(w, "was all its ");
    w.on_special(1, 1);
    text(w, "me ");
    w.on_special(1, 1);
    w.on_indents(720, 144, 720);
    text(w, "at client");
    w.on_special(1, 1);
    w.on_indents(1296, 144, 720);
    text(w, "our ");
    w.on_break(1, 0);
    w.on_break(2, 0);
    w.end();
    const std::string rtf = out.str();
    EXPECT_TRUE(rtf.find("client \\tab") != std::string::npos ||
                rtf.find("client\\tab  our") != std::string::npos)
        << rtf;
}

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
    // The text before the tab is in another pitch: a space before the tab.
    EXPECT_NE(rtf.find("\\b B\\b0\\i\\ul\\strike  \\i0\\ulnone\\strike0\\fs20 \\{\\\\\\} "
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
