// fuzz_framing: the body's framing is invisible to everything above the
// record reader.
//
// The input is document content (what the record reader hands on) followed
// by four control bytes:
//
//   c0 c1      which paragraph ends the host stops at (bit n mod 16)
//   c2         two record sizes for generation 3.0 (1 to 256 and 1 to 4096)
//   c3         the line length for generation 3.1 (1 to 190) and the read
//              size of two of the three hosts
//
// The content is framed as generation-3.0 records of two different sizes and,
// when it holds no carriage return (which generation 3.1 takes as a line
// end), as generation-3.1 lines; every framing is decoded with the same
// host, and all of them must make exactly the same routine calls.  Look-
// aheads given back across a record boundary or a line end, steps back right
// after a length was read, and rulers read again from their place all have
// to keep the record count in step for that to hold.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_host.h"

namespace {

using fz::check;

constexpr size_t kControlBytes = 4;
constexpr uint32_t kChunks[4] = {UINT32_MAX, 1, 7, 2047};

std::vector<uint8_t> header(uint8_t mark) {
    std::vector<uint8_t> h(118, 'h');
    h[0] = mark;
    return h;
}

std::vector<uint8_t> frame30(const uint8_t *c, size_t n, size_t record) {
    std::vector<uint8_t> d = header(0x74);
    for (size_t at = 0; at < n; at += record) {
        const size_t len = std::min(record, n - at);
        d.push_back(static_cast<uint8_t>(len & 0xFF));
        d.push_back(static_cast<uint8_t>(len >> 8));
        d.insert(d.end(), c + at, c + at + len);
    }
    return d;
}

std::vector<uint8_t> frame31(const uint8_t *c, size_t n, size_t line) {
    std::vector<uint8_t> d = header('W');
    for (size_t i = 0; i < n; ++i) {
        d.push_back(c[i]);
        if ((i + 1) % line == 0) {
            d.push_back(13);
            d.push_back(10);
        }
    }
    return d;
}

// How a framing lays content out: `unit` content bytes, then `overhead`
// framing bytes (a record's length before them, a line end after them).
struct Framing {
    size_t unit;
    size_t overhead;
    bool lengthFirst;
    // The content bytes that lie before stream position `pos`.
    size_t content_before(uint32_t pos) const {
        if (pos <= 118) return 0;
        const size_t body = pos - 118;
        const size_t whole = body / (unit + overhead), part = body % (unit + overhead);
        const size_t inPart =
            lengthFirst ? (part > overhead ? part - overhead : 0) : std::min(part, unit);
        return whole * unit + inPart;
    }
};

// Decodes a whole document (on past end markers, as long as content is
// left), stopping where the bits say; the calls of all read calls.
std::vector<fz::Event> decode(const std::vector<uint8_t> &doc, const Framing &f, size_t content,
                              uint32_t stops, uint32_t chunk) {
    fz::FuzzFile file;
    fz::prepare_file(file, doc.data(), doc.size());
    file.maxChunk = chunk;
    fz::Tracer tr;
    tr.breakBits = stops | (stops << 16);
    DxProc *p = VwAllocProc();
    check(p != nullptr, "VwAllocProc gave null");
    VwCharStream *s = nullptr;
    VwLocalUp(file.handle(), &s, p);
    check(s != nullptr, "VwLocalUp stored a null stream");
    tr.install(p);
    VwFileInfo info;
    check(VwStreamOpen(s, 0, 0, &info, p) == 0, "VwStreamOpen failed on a healthy file");

    std::vector<fz::Event> all;
    uint64_t breakNo = 0;
    // At most 256 read calls: a long ruler is read again at every one, so a
    // host that stops at every paragraph pays its length per call.  The
    // limit is the same for every framing.
    for (size_t call = 0; call < 256; ++call) {
        tr.begin_call(breakNo);
        check(VwStreamRead(s, p) == 0, "VwStreamRead result");
        tr.end_call();
        breakNo += tr.breaks;
        all.insert(all.end(), tr.events.begin(), tr.events.end());
        if (tr.endedDocument && f.content_before(VwCharTell(s)) >= content) break;
    }
    HostFile back = nullptr;
    VwLocalDown(s, &back, p);
    VwFreeProc(p);
    return all;
}

void expect_same(const std::vector<fz::Event> &a, const std::vector<fz::Event> &b,
                 const char *what) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        std::fprintf(stderr, "%s: call %zu: routine %d (%d,%d,%d,%d) vs routine %d (%d,%d,%d,%d)\n",
                     what, i, a[i].id, a[i].a[0], a[i].a[1], a[i].a[2], a[i].a[3], b[i].id,
                     b[i].a[0], b[i].a[1], b[i].a[2], b[i].a[3]);
        fz::fail("two framings of the same content decode differently", static_cast<long long>(i));
    }
    check(a.size() == b.size(), "two framings of the same content make another number of calls",
          static_cast<long long>(a.size()), static_cast<long long>(b.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes) return 0;
    const size_t n = size - kControlBytes;
    const uint8_t *c = data + n;
    const uint32_t stops = c[0] | (uint32_t{c[1]} << 8);
    // Record sizes from 1 to 256 and from 1 to 4096 (always below the
    // 32768 at which a length reads as negative).
    const size_t recordA = 1 + (c[2] & 0x0F) * 17;
    const size_t recordB = 1 + (c[2] >> 4) * 273;
    const size_t line = 1 + (c[3] & 0x3F) * 3;
    const uint32_t chunk = kChunks[c[3] >> 6];

    const std::vector<fz::Event> a =
        decode(frame30(data, n, recordA), {recordA, 2, true}, n, stops, chunk);
    const std::vector<fz::Event> b =
        decode(frame30(data, n, recordB), {recordB, 2, true}, n, stops, UINT32_MAX);
    expect_same(a, b, "3.0 records");
    if (std::memchr(data, 13, n) == nullptr) {
        const std::vector<fz::Event> l =
            decode(frame31(data, n, line), {line, 2, false}, n, stops, chunk);
        expect_same(a, l, "3.0 records and 3.1 lines");
    }
    return 0;
}
