// Code page 437 to Unicode, for the characters the module delivers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dxhost {

// Code page 437 is a graphic set: its codes below 0x20 and 0x7F are glyphs
// (the translated DX characters include the pilcrow 0x14, the section sign
// 0x15 and the arrows 0x18 to 0x1B), where iconv's CP437 gives control
// characters.  These are the glyphs, for 0x01 to 0x1F and then 0x7F.
// clang-format off
inline constexpr std::array<char32_t, 32> kCp437Glyphs = {
    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022', // 01-07
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', // 08-0E
    U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', // 0F-15
    U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', // 16-1C
    U'\u2194', U'\u25B2', U'\u25BC',                                             // 1D-1F
    U'\u2302',                                                                   // 7F
};
// clang-format on

// The whole code page, converted once: 0x01 to 0x1F and 0x7F from the glyph
// table, every other code through glibc's iconv.  0 maps to nothing.
class Cp437 {
  public:
    static const Cp437 &instance();

    const std::string &utf8(uint8_t code) const { return utf8_[code]; }
    char32_t code_point(uint8_t code) const { return points_[code]; }
    // Empty when iconv converted every code; else why it did not.
    const std::string &error() const { return error_; }

  private:
    Cp437();
    std::array<std::string, 256> utf8_;
    std::array<char32_t, 256> points_{};
    std::string error_;
};

// UTF-8 for one code point.
std::string to_utf8(char32_t cp);

}  // namespace dxhost
