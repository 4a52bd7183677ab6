#include "writers/text_writer.h"

#include "host/cp437.h"
#include "host/meaning.h"

#include <algorithm>
#include <cstring>

namespace dxconv {

using namespace dxhost;

TextWriter::TextWriter(std::ostream &out) : out_(out) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        Utf8 &e = utf8_[c];
        // Code page 437 lies in the Basic Multilingual Plane: 3 bytes at most.
        const size_t len = std::min<size_t>(u.size(), 3);
        std::fill(e.bytes, e.bytes + 4, '\0');
        std::copy(u.data(), u.data() + len, e.bytes);
        e.bytes[3] = static_cast<char>(len);
    }
}

void TextWriter::onChar(int32_t ch) {
    if (ch <= 0 || ch > 0xFF)
        return; // not a code page 437 character
    const Utf8 &e = utf8_[ch];
    std::memcpy(out_.room(4), e.bytes, 4);
    out_.advance(static_cast<size_t>(e.bytes[3]));
    lineOpen_ = true;
}

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101u;

// Whether all eight codes in `w` are printable ASCII, 0x20 to 0x7E, which
// are their own UTF-8: none at 0x80 or above, none below 0x20 (glyphs, and
// 0, which writes nothing), none 0x7F (a glyph).
bool allPrintableAscii(uint64_t w) {
    const uint64_t high = w & (kEachByte * 0x80);
    const uint64_t below20 = (w - kEachByte * 0x20) & ~w & (kEachByte * 0x80);
    const uint64_t x7f = w ^ (kEachByte * 0x7F);
    const uint64_t is7f = (x7f - kEachByte) & ~x7f & (kEachByte * 0x80);
    return (high | below20 | is7f) == 0;
}

} // namespace

void TextWriter::onText(const uint8_t *codes, size_t n) {
    // In pieces of what fits the buffer, at 4 bytes stored per code.
    constexpr size_t kPiece = OutBuffer::kMaxRoom / 4;
    uint8_t any = 0; // a code other than 0, which writes nothing
    while (n) {
        const size_t k = std::min(n, kPiece);
        char *const start = out_.room(4 * k);
        char *p = start;
        size_t i = 0;
        // Text is mostly ASCII: eight codes at a time go across unchanged.
        for (; i + 8 <= k; i += 8) {
            uint64_t w;
            std::memcpy(&w, codes + i, 8);
            if (allPrintableAscii(w)) {
                std::memcpy(p, &w, 8);
                p += 8;
                any = 1;
                continue;
            }
            for (size_t j = i; j < i + 8; ++j) {
                const Utf8 &e = utf8_[codes[j]];
                std::memcpy(p, e.bytes, 4);
                p += static_cast<size_t>(e.bytes[3]);
                any |= codes[j];
            }
        }
        for (; i < k; ++i) {
            const Utf8 &e = utf8_[codes[i]];
            std::memcpy(p, e.bytes, 4);
            p += static_cast<size_t>(e.bytes[3]);
            any |= codes[i];
        }
        out_.advance(static_cast<size_t>(p - start));
        codes += k;
        n -= k;
    }
    if (any)
        lineOpen_ = true;
}

void TextWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: out_.put('\t'); break;
    case Special::NoBreakSpace: out_.put("\u00A0"); break;
    case Special::PageBreak: out_.put('\f'); break;
    case Special::SoftWordEnd: return; // nothing visible
    case Special::Unknown: return;     // a special this host gives no meaning
    }
    lineOpen_ = true;
}

void TextWriter::onBreak(int32_t kind, int32_t) {
    if (kind == 1 || lineOpen_)
        out_.put('\n'); // the last paragraph ends its line too
    lineOpen_ = false;
    if (kind == 1)
        out_.maybeFlush();
    else
        out_.flush();
}

} // namespace dxconv
