// What every writer that lays out text must agree on, fed call sequences
// directly, as the module makes them.
#include "calls.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

namespace {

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
    // before with one space (in RTF after the tab: the text starts one
    // column on); where it fits it is lined up.
    struct Case {
        const char *before, *after;
        const char *layout, *html, *rtf;
    } cases[] = {
        {"this first", "right-aligned-text-too-long",  // longer than the room
         "this first right-aligned-text-too-long", "width:1ch", "this first\\tab  right"},
        {"abcdefghij", "wxyz",  // ends exactly at the text before: no room
         "abcdefghij wxyz", "width:1ch", "abcdefghij\\tab  wxyz"},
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

TEST(Writers, TheTextAfterAPageBreakGoesOnAtTheLeftIndent) {
    // The spaces after a break are not written, and a tab after it is set
    // from the start of the next page's line, not from the text before the
    // break; a break followed by spaces only ends the paragraph's last page.
    for (const char *kind : {"layout", "html", "rtf"}) {
        std::ostringstream out;
        auto w = page_writer(kind, out);
        w->begin(info_named("x"));
        ruler(*w, {{1, 720 + 10 * 144}});
        text(*w, "abcdefghijklmn");
        w->on_special(4, 1);
        text(*w, "   ");
        w->on_special(1, 1);
        text(*w, "x");
        w->on_special(4, 1);
        text(*w, "  y");
        w->on_break(1, 0);
        text(*w, "z");
        w->on_special(4, 1);
        text(*w, "  ");
        w->on_break(1, 0);
        text(*w, "next");
        w->on_break(1, 0);
        w->on_break(2, 0);
        w->end();
        const std::string s = out.str();
        if (std::string(kind) == "layout") {
            EXPECT_EQ(s, "abcdefghijklmn\n\f\n          x\n\f\ny\nz\n\f\nnext\n");
        } else if (std::string(kind) == "html") {
            EXPECT_NE(s.find("<p>abcdefghijklmn<span class=\"page-break\"></span><span "
                             "class=\"tab\" style=\"width:10ch\">\t</span>x<span "
                             "class=\"page-break\"></span>y</p>\n<p>z<span "
                             "class=\"page-break\"></span></p>\n<p>next</p>"),
                      std::string::npos)
                << s;
        } else {
            EXPECT_NE(s.find("abcdefghijklmn\\page\\tab x\\page y\\par\nz\\par\n\\page next"),
                      std::string::npos)
                << s;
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
