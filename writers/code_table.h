// What a format writes for each code page 437 code, as a table of 256
// fixed-size entries, so that a run of text is one lookup and one fixed-size
// store a character, with printable ASCII that needs no escaping taken 16
// codes at a time.  The text, HTML, RTF and trace writers each fill one.
#pragma once

#include "writers/out_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dxconv {

// The code page 437 code a character call carries; false for a value that
// is none (0, negative or above 0xFF), which writes nothing.
inline bool code_page_code(int32_t ch, uint8_t *code) {
    if (ch <= 0 || ch > 0xFF) return false;
    *code = static_cast<uint8_t>(ch);
    return true;
}

namespace swar {

inline constexpr uint64_t kEachByte = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = kEachByte * 0x80;

// Whether one of the eight bytes of `w` is `b`.
constexpr bool has_byte(uint64_t w, uint8_t b) {
    const uint64_t x = w ^ (kEachByte * b);
    return ((x - kEachByte) & ~x & kHighBits) != 0;
}

// Whether all eight codes in `w` are printable ASCII, 0x20 to 0x7E: none at
// 0x80 or above, none below 0x20 (glyphs, and 0, which writes nothing), none
// 0x7F (a glyph).
constexpr bool all_printable_ascii(uint64_t w) {
    const uint64_t high = w & kHighBits;
    const uint64_t below20 = (w - kEachByte * 0x20) & ~w & kHighBits;
    return (high | below20) == 0 && !has_byte(w, 0x7F);
}

}  // namespace swar

// `Width` bytes an entry: the output in the first Width - 1, its length in
// the last.  With `AsciiAsItself`, printable ASCII is written as itself
// except for `Special`, the codes the format escapes; runs of it skip the
// table.
template <size_t Width, bool AsciiAsItself, uint8_t... Special>
class CodeTable {
  public:
    static constexpr size_t kMaxOut = Width - 1;

    void set(uint8_t code, std::string_view out, uint8_t columns = 1) {
        Entry &e = entries_[code];
        const size_t n = std::min(out.size(), kMaxOut);
        std::fill(e.bytes, e.bytes + Width, '\0');
        std::memcpy(e.bytes, out.data(), n);
        e.bytes[Width - 1] = static_cast<char>(n);
        columns_[code] = columns;
    }
    std::string_view get(uint8_t code) const {
        const Entry &e = entries_[code];
        return {e.bytes, static_cast<size_t>(e.bytes[Width - 1])};
    }
    // The columns a code takes on the page: 1, or 0 for a code that writes
    // nothing.
    int columns(uint8_t code) const { return columns_[code]; }

    // Whether the 16 codes at `p` are all written as themselves.
    static bool all_plain(const uint8_t *p) {
        if constexpr (!AsciiAsItself) {
            return false;
        } else {
#if defined(__SSE2__)
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // As signed bytes, codes below 0x20 and from 0x80 up are below 0x20.
            __m128i odd = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
            odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
            ((odd =
                  _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(Special))))),
             ...);
            return _mm_movemask_epi8(odd) == 0;
#else
            uint64_t w[2];
            std::memcpy(w, p, 16);
            return plain_word(w[0]) && plain_word(w[1]);
#endif
        }
    }

    // Writes a run of codes into `out` (an OutBuffer or a HoldBuffer);
    // returns the columns it takes.
    template <class Buffer>
    size_t write(Buffer &out, const uint8_t *codes, size_t n) const {
        constexpr size_t kPiece = OutBuffer::kMaxRoom / Width;
        size_t columns = 0;
        while (n) {
            const size_t k = std::min(n, kPiece);
            char *const start = out.room(Width * k);
            char *p = start;
            size_t i = 0;
            for (; i + 16 <= k; i += 16) {
                if (all_plain(codes + i)) {
                    std::memcpy(p, codes + i, 16);
                    p += 16;
                    columns += 16;
                    continue;
                }
                for (size_t j = i; j < i + 16; ++j) p = put(p, codes[j], columns);
            }
            for (; i < k; ++i) p = put(p, codes[i], columns);
            out.advance(static_cast<size_t>(p - start));
            codes += k;
            n -= k;
        }
        return columns;
    }

  private:
    static constexpr bool plain_word(uint64_t w) {
        return swar::all_printable_ascii(w) && (!swar::has_byte(w, Special) && ...);
    }
    struct Entry {
        char bytes[Width];
    };
    char *put(char *p, uint8_t code, size_t &columns) const {
        const Entry &e = entries_[code];
        std::memcpy(p, e.bytes, Width);
        columns += columns_[code];
        return p + static_cast<size_t>(e.bytes[Width - 1]);
    }

    Entry entries_[256]{};
    uint8_t columns_[256]{};
};

}  // namespace dxconv
