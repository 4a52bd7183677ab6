// The plain text writer.
#include "calls.h"
#include "writers/text_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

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
