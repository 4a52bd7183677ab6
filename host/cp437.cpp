/*
 * Builds a table from each code page 437 byte to its code point and UTF-8 text. The constructor
 * fills the code points from ASCII, the glyph table and iconv, then derives all the strings from
 * them. A failed conversion does not stop it: the code gets U+FFFD and the first reason is kept.
 */
#include "host/cp437.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace dxhost {

std::string to_utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+2642 becomes E2 99 82.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

const Cp437 &Cp437::instance() {
    // Initialisation of a local static is thread-safe, so threads may make the first call
    // together.
    static const Cp437 table;  // built once, read-only afterwards
    return table;
}

Cp437::Cp437() {
    for (int c = 0x20; c < 0x7F; ++c)  // ASCII: the same in both
        points_[c] = static_cast<char32_t>(c);
    // The glyph table starts at code 1, hence the shift by one: 0x14 reads entry 19, U+00B6.
    for (int c = 1; c < 0x20; ++c) points_[c] = kCp437Glyphs[c - 1];
    points_[0x7F] = kCp437Glyphs[31];

    // The byte order is named because plain UTF-32 may put a byte order mark before the character.
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error_ = std::string("iconv cannot convert from CP437: ") + std::strerror(errno);
        for (int c = 0x80; c < 0x100; ++c) points_[c] = U'\uFFFD';
    } else {
        for (int c = 0x80; c < 0x100; ++c) {
            char in = static_cast<char>(c);
            unsigned char out[8] = {};
            char *inp = &in;
            char *outp = reinterpret_cast<char *>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the state
            // Success also requires exactly four bytes written, one UTF-32 unit.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) ||
                outLeft != sizeof out - 4) {
                points_[c] = U'\uFFFD';
                if (error_.empty()) error_ = "iconv cannot convert CP437 code " + std::to_string(c);
                continue;
            }
            points_[c] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                               static_cast<uint32_t>(out[3]) << 24);
        }
        iconv_close(cd);
    }
    // Runs last, when all code points are set; it starts at 1, so code 0 keeps an empty string.
    for (int c = 1; c < 0x100; ++c) utf8_[c] = to_utf8(points_[c]);
}

}  // namespace dxhost
