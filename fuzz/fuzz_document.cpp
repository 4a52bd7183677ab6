// fuzz_document: the whole pipeline, driven as a viewer host drives it.
//
// The input is a DX document of either generation (its first byte is the
// generation mark) followed by seven control bytes:
//
//   c0 c1 c2   which paragraph ends the host stops at: bit (n mod 32) of
//              c0 | c1 << 8 | c2 << 16 | c0 << 24 answers break n with 1
//   c3         the read sizes of the two hosts' files (low and high nibble)
//   c4         bits 0-1: how the first instance goes on after a stop (the
//              same instance; VwStreamTell, unbind, bind again, VwStreamSeek;
//              a fresh instance restored from a checkpoint); bit 2: SoBreak
//              left to SODummy; bit 3: SoChar installed as null; bit 4:
//              routines offered for ids outside 1..65; bits 5-7: a host fault
//              (0-3 none, 4 read, 5 read for good, 6 seek, 7 tell)
//   c5         the fault's countdown (bits 1-7) and, for seek and tell,
//              whether it lasts (bit 0)
//   c6         bit 0: also resume from a checkpoint with corrupted bytes
//
// Instance A reads the document to its end.  Before every read call A takes
// a checkpoint; instance B, opened on the same document over a file with
// other read sizes, restores it and makes the same read call.  The two calls
// must agree exactly (every routine call and argument), and so must the
// checkpoints after them.  The routines check every argument against the
// contract (fuzz_host.cpp).  Once a host fault has fired, only the contract
// is checked: every read call returns 0 and ends as documented.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz_host.h"

namespace {

using fz::check;

constexpr size_t kControlBytes = 7;
constexpr uint32_t kChunks[16] = {UINT32_MAX, 1,   2,    3,    5,    7,    13,   64,
                                  100,        511, 1000, 2047, 2048, 2049, 4096, 17};

const char kName30[] = "DEC DX 3.0 and below";
const char kName31[] = "DEC DX 3.1";

struct Options {
    uint32_t chunk = UINT32_MAX;
    uint64_t dummyMask = 0;
    bool probeBadIds = false;
};

struct Instance {
    fz::FuzzFile file;
    fz::Tracer tr;
    Options opt;
    DxProc *p = nullptr;
    VwCharStream *s = nullptr;
    VwFileInfo info;

    Instance(const uint8_t *doc, size_t n, const Options &o) : opt(o) {
        fz::prepare_file(file, doc, n);
        file.maxChunk = o.chunk;
        p = VwAllocProc();
        check(p != nullptr, "VwAllocProc gave null");
        VwLocalUp(file.handle(), &s, p);
        check(s != nullptr, "VwLocalUp stored a null stream");
        check(VwCharTell(s) == 0, "a new stream is not at position 0", VwCharTell(s));
        tr.install(p, o.dummyMask, o.probeBadIds);
    }

    ~Instance() {
        VwStreamClose(s, p);
        HostFile back = nullptr;
        VwLocalDown(s, &back, p);
        check(back == file.handle(), "VwLocalDown handed back another file");
        VwFreeProc(p);
    }

    int32_t open() {
        std::memset(&info, 0xCC, sizeof info);
        const int32_t r = VwStreamOpen(s, 0x1234, -1, &info, p);
        check(info.first == 120 && info.second == 1, "VwFileInfo fields", info.first, info.second);
        if (r == 0) {
            const char *want = !file.data.empty() && file.data[0] == 0x74 ? kName30 : kName31;
            check(std::strcmp(info.name, want) == 0, "format name");
            check(VwCharTell(s) == 118, "the body does not start at 118", VwCharTell(s));
        } else {
            check(r == -1, "VwStreamOpen result", r);
            check(static_cast<unsigned char>(info.name[0]) == 0xCC,
                  "a name copied by a failed open");
        }
        return r;
    }

    void checkpoint(DxSave &cp) {
        check(VwStreamTell(s, p) == 0, "VwStreamTell result");
        std::memset(&cp, 0xEE, sizeof cp);
        VwGetData(&cp, p);
        check(cp.savedPos == VwCharTell(s), "savedPos is not the stream position");
    }

    int32_t restore(const DxSave &cp) {
        VwSetData(&cp, p);
        return VwStreamSeek(s, p);
    }

    void rebind() {
        HostFile back = nullptr;
        VwLocalDown(s, &back, p);
        check(back == file.handle(), "VwLocalDown handed back another file");
        s = nullptr;
        VwLocalUp(back, &s, p);
        check(s != nullptr, "VwLocalUp stored a null stream");
        check(VwCharTell(s) == 0, "a bound stream is not at position 0");
        tr.install(p, opt.dummyMask, opt.probeBadIds);
    }

    void read_call(uint64_t firstBreak) {
        tr.begin_call(firstBreak);
        check(VwStreamRead(s, p) == 0, "VwStreamRead result");
        tr.end_call();
    }
};

void compare_calls(const fz::Tracer &a, const fz::Tracer &b) {
    const size_t n = std::min(a.events.size(), b.events.size());
    for (size_t i = 0; i < n; ++i) {
        if (a.events[i] == b.events[i]) continue;
        std::fprintf(stderr, "call %zu: routine %d (%d,%d,%d,%d) vs routine %d (%d,%d,%d,%d)\n", i,
                     a.events[i].id, a.events[i].a[0], a.events[i].a[1], a.events[i].a[2],
                     a.events[i].a[3], b.events[i].id, b.events[i].a[0], b.events[i].a[1],
                     b.events[i].a[2], b.events[i].a[3]);
        fz::fail("a restored instance made other calls than the one that took the checkpoint",
                 static_cast<long long>(i));
    }
    check(a.events.size() == b.events.size(), "a restored instance made another number of calls",
          static_cast<long long>(a.events.size()), static_cast<long long>(b.events.size()));
}

// Reads on from a checkpoint whose bytes have been corrupted: nothing but
// the contract holds, and the read calls must still come to an end.
void corrupted_resume(const uint8_t *doc, size_t n, const Options &o, DxSave cp,
                      const uint8_t *noise, size_t noiseLen) {
    unsigned char raw[sizeof(DxSave)];
    std::memcpy(raw, &cp, sizeof raw);
    for (size_t i = 0; i < noiseLen && i < 64; ++i)
        raw[(i * 37 + noise[i]) % sizeof raw] ^= noise[i];
    std::memcpy(&cp, raw, sizeof cp);

    Instance c(doc, n, o);
    c.tr.breakBits = 0x55555555u;
    if (c.open() != 0) return;
    const bool placed = c.restore(cp) == 0;
    const size_t maxCalls = n / 2 + 8;
    uint64_t breakNo = 0;
    for (size_t call = 0; call < maxCalls; ++call) {
        c.read_call(breakNo);
        if (std::getenv("DXFUZZ_TRACE"))
            std::fprintf(stderr,
                         "corrupted resume: call %zu ends at %u, %zu routine calls, end %d\n", call,
                         VwCharTell(c.s), c.tr.events.size(), c.tr.endedDocument);
        breakNo += c.tr.breaks;
        if ((c.tr.endedDocument || c.tr.breakIsDummy) && VwCharTell(c.s) >= n) return;
        if (c.file.bytesServed > 16 * n + (1u << 16)) return;  // checked enough
    }
    // More stops than the document has paragraph ends: only a stream that
    // went backwards, or one that read where the host stood rather than
    // where it said it was, could do that.
    fz::fail("read calls on a corrupted checkpoint did not come to an end", placed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes) return 0;
    const size_t n = size - kControlBytes;
    const uint8_t *c = data + n;

    Options oa, ob;
    oa.chunk = kChunks[c[3] & 15];
    ob.chunk = kChunks[c[3] >> 4];
    const int resume = c[4] & 3;
    if (c[4] & 4) oa.dummyMask = ob.dummyMask = 1ull << SO_BREAK;
    if (c[4] & 8) oa.dummyMask = ob.dummyMask = oa.dummyMask | (1ull << SO_CHAR);
    oa.probeBadIds = ob.probeBadIds = (c[4] & 16) != 0;
    const int faultKind = c[4] >> 5;
    const uint64_t countdown = 1 + (c[5] >> 1);
    const bool lasting = (c[5] & 1) != 0;

    // A copy of the document that nothing else touches: the hosts read it.
    std::unique_ptr<uint8_t[]> doc(new uint8_t[n + 1]);
    if (n > 0) std::memcpy(doc.get(), data, n);

    auto a = std::make_unique<Instance>(doc.get(), n, oa);
    Instance b(doc.get(), n, ob);
    a->tr.breakBits = b.tr.breakBits =
        c[0] | (uint32_t{c[1]} << 8) | (uint32_t{c[2]} << 16) | (uint32_t{c[0]} << 24);
    switch (faultKind) {
        case 4: a->file.fail_at(fz::kRead, countdown, false); break;
        case 5: a->file.fail_at(fz::kRead, countdown, true); break;
        case 6: a->file.fail_at(fz::kSeek, countdown, lasting); break;
        case 7: a->file.fail_at(fz::kTell, countdown, lasting); break;
        default: break;
    }

    const int32_t openedA = a->open();
    check(openedA == 0 || n == 0 || a->file.fired, "VwStreamOpen failed on a healthy file");
    const int32_t openedB = b.open();
    check(openedB == (n == 0 ? -1 : 0), "VwStreamOpen result on a healthy file", openedB);
    if (openedA != 0 || openedB != 0) return 0;
    check(VwStreamSection(a->s, a->p) == 0, "VwStreamSection result");
    check(a->tr.events.size() == 1 && a->tr.events[0].id == SO_SECTION, "VwStreamSection calls");

    DxSave cp, afterA, afterB;
    uint64_t breakNo = 0;
    // Every stop consumes at least a paragraph end or an end marker.
    const size_t maxCalls = n / 2 + 8;
    size_t call = 0;
    for (;; ++call) {
        check(call < maxCalls, "more read calls than the document has stops",
              static_cast<long long>(call));
        a->checkpoint(cp);
        a->read_call(breakNo);

        if (!a->file.fired) {
            check(b.restore(cp) == 0, "VwStreamSeek failed on a healthy file");
            b.read_call(breakNo);
            compare_calls(a->tr, b.tr);
            a->checkpoint(afterA);
            b.checkpoint(afterB);
            check(std::memcmp(&afterA, &afterB, sizeof afterA) == 0,
                  "a restored instance ended its call in another state");
        }
        breakNo += a->tr.breaks;

        // A long ruler is read again at every call: a host that stops at
        // every paragraph pays its length per paragraph, by design.  Such an
        // input has been checked enough once it has cost this much.
        if (a->file.bytesServed > 64 * n + (1u << 20)) break;

        if (a->tr.endedDocument || a->tr.breakIsDummy) {
            // An end marker leaves the rest of the body to read.
            if (a->file.fired || VwCharTell(a->s) >= n) break;
        }

        switch (resume) {
            case 1: {
                check(VwStreamTell(a->s, a->p) == 0, "VwStreamTell result");
                a->rebind();
                const int32_t r = VwStreamSeek(a->s, a->p);
                check(r == 0 || a->file.fired, "VwStreamSeek failed on a healthy file");
                break;
            }
            case 2: {
                a->checkpoint(cp);
                if (a->file.fired) break;  // the new instance's file would be healthy
                a = std::make_unique<Instance>(doc.get(), n, oa);
                a->tr.breakBits = b.tr.breakBits;
                check(a->open() == 0, "VwStreamOpen failed on a healthy file");
                check(a->restore(cp) == 0, "VwStreamSeek failed on a healthy file");
                break;
            }
            default: break;
        }
    }

    if (c[6] & 1) corrupted_resume(doc.get(), n, ob, cp, data + 1, n > 1 ? n - 1 : 0);
    return 0;
}
