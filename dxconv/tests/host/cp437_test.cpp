#include "host/cp437.h"

#include <gtest/gtest.h>

using dxhost::Cp437;

TEST(Cp437, ControlRangeIsTheGraphicGlyphs) {
    const Cp437 &cp = Cp437::instance();
    // iconv gives control characters here; the code page's glyphs are meant.
    EXPECT_EQ(cp.utf8(0x14), "\u00B6");  // pilcrow
    EXPECT_EQ(cp.utf8(0x15), "\u00A7");  // section sign
    EXPECT_EQ(cp.utf8(0x18), "\u2191");  // up arrow
    EXPECT_EQ(cp.utf8(0x19), "\u2193");  // down arrow
    EXPECT_EQ(cp.utf8(0x1A), "\u2192");  // right arrow
    EXPECT_EQ(cp.utf8(0x1B), "\u2190");  // left arrow
    EXPECT_EQ(cp.utf8(0x04), "\u2666");  // diamond
    EXPECT_EQ(cp.utf8(0x16), "\u25AC");  // bar
    EXPECT_EQ(cp.utf8(0x01), "\u263A");
    EXPECT_EQ(cp.utf8(0x1F), "\u25BC");
    EXPECT_EQ(cp.utf8(0x7F), "\u2302");  // house
    for (int c = 1; c < 0x20; ++c)
        EXPECT_GE(cp.code_point(static_cast<uint8_t>(c)), 0xA0u) << "code " << c;
}

TEST(Cp437, UpperHalfComesFromIconv) {
    const Cp437 &cp = Cp437::instance();
    ASSERT_EQ(cp.error(), "");
    EXPECT_EQ(cp.utf8(0x81), "\u00FC");  // u with diaeresis
    EXPECT_EQ(cp.utf8(0x9C), "\u00A3");  // pound sign
    EXPECT_EQ(cp.utf8(0xB3), "\u2502");  // box drawing
    EXPECT_EQ(cp.utf8(0xE1), "\u00DF");  // sharp s
    EXPECT_EQ(cp.utf8(0xF8), "\u00B0");  // degree
    EXPECT_EQ(cp.utf8(0xFF), "\u00A0");
    EXPECT_EQ(cp.code_point(0xE6), 0x00B5u);
}

TEST(Cp437, AsciiIsItselfAndZeroIsNothing) {
    const Cp437 &cp = Cp437::instance();
    EXPECT_EQ(cp.utf8('A'), "A");
    EXPECT_EQ(cp.utf8(' '), " ");
    EXPECT_EQ(cp.utf8('~'), "~");
    EXPECT_EQ(cp.utf8(0), "");
}
