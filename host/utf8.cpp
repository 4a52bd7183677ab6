/*
 * Decodes possibly malformed UTF-8 one code point at a time and writes it back as valid UTF-8 or
 * as RTF text. Both loops rest on next_code_point, which needs i below s.size() and moves it by at
 * least one byte, so they end on any input.
 */
#include "host/utf8.h"

#include "host/cp437.h"

#include <cstdint>

namespace dxhost {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t next_code_point(std::string_view s, size_t &i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t len;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        // Only the lead byte is consumed, so E2 41 42 yields U+FFFD and then "AB".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, below the three-byte minimum 0x800, and is refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

namespace {

void append_rtf_unit(std::string &out, uint16_t unit) {
    out += "\\u";
    out += std::to_string(static_cast<int16_t>(unit));
    out += '?';
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) out += to_utf8(next_code_point(bytes, i));
    return out;
}

std::string rtf_escaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const char32_t cp = next_code_point(bytes, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            append_rtf_unit(out, static_cast<uint16_t>(cp));
        } else {
            // U+1F600 leaves v = 0xF600, giving the surrogates D83D and DE00.
            const char32_t v = cp - 0x10000;
            append_rtf_unit(out, static_cast<uint16_t>(0xD800 | v >> 10));
            append_rtf_unit(out, static_cast<uint16_t>(0xDC00 | (v & 0x3FF)));
        }
    }
    return out;
}

}  // namespace dxhost
