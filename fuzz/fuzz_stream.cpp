// fuzz_stream: the character stream and the block-file operations under
// random sequences of reads, step-backs, moves of every whence, tells,
// direct block-file calls, rebinding and host failures.
//
// Input: two bytes of file length (little-endian, modulo 6000), the file's
// bytes, then operations, each an opcode byte and its parameter bytes.
//
// Every operation is checked against a model of the stream that knows only
// positions: the stream's position, where its next refill reads, and which
// positions the last refill brought in and from which place of the file
// the host served them.  A byte read must be the file's byte that the host
// served for that position; a position must be the model's; and every host
// call an operation makes must be the one the model expects, in order (a
// read inside the buffered bytes and a move inside them make none).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_host.h"

namespace {

using fz::check;
using fz::OpRecord;

constexpr uint32_t kBufferSize = 2048;
constexpr uint32_t kChunks[8] = {UINT32_MAX, 1, 7, 100, 2047, 2048, 2049, 513};

struct Input {
    const uint8_t *p;
    size_t n;
    size_t at = 0;
    bool more() const { return at < n; }
    uint8_t u8() { return at < n ? p[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    int32_t i32() {
        uint32_t v = u16();
        v |= uint32_t{u16()} << 16;
        return static_cast<int32_t>(v);
    }
};

// What the model knows about the stream.
struct Model {
    uint32_t pos = 0;      // VwCharTell
    uint32_t deficit = 0;  // reads at the end since the buffer emptied: the
                           // next refill reads at pos - deficit
    // Positions [wStart, wStart + wLen) are buffered; position q holds the
    // file's byte at wSrc + (q - wStart), where the host stood when it read.
    uint32_t wStart = 0, wLen = 0, wSrc = 0;

    // A read is served from the buffer while bytes of it are left, also when
    // the positions wrap past 2^32; a move lands inside it only at or after
    // its first position.
    bool buffered(uint32_t q) const { return q - wStart < wLen; }
    bool inside(uint32_t q) const { return q >= wStart && q - wStart < wLen; }
    uint32_t refill_at() const { return wLen > 0 ? wStart + wLen : pos - deficit; }
};

struct Harness {
    std::vector<uint8_t> bytes;
    fz::FuzzFile file;
    fz::FuzzFile child;  // what the host's open hands out
    std::vector<OpRecord> log;
    VwCharStream *s = nullptr;
    Model m;
    int lastRead = -2;  // the result of the read right before, or -2 for none

    int file_byte(uint32_t at) const { return at < bytes.size() ? bytes[at] : -1; }

    // The host calls made since `from`, one expected record at a time.
    size_t cursor = 0;
    const OpRecord &next(dxt::HostOp op) {
        check(cursor < log.size(), "an expected host call was not made", static_cast<int>(op));
        const OpRecord &r = log[cursor++];
        check(r.op == op, "another host call than expected", static_cast<int>(r.op),
              static_cast<int>(op));
        return r;
    }
    void begin() {
        log.clear();
        cursor = 0;
    }
    void end() {
        check(cursor == log.size(), "more host calls than expected",
              static_cast<long long>(log.size()));
    }

    void check_tell() { check(VwCharTell(s) == m.pos, "position", VwCharTell(s), m.pos); }

    void read() {
        begin();
        const int32_t got = vxgetc(s);
        if (m.buffered(m.pos)) {
            const int want = file_byte(m.wSrc + (m.pos - m.wStart));
            check(got == want, "a buffered byte", got, want);
            ++m.pos;
        } else {
            refill(got);
        }
        end();
        check_tell();
        lastRead = got;
    }

    void refill(int32_t got) {
        const uint32_t at = m.refill_at();
        const OpRecord &t = next(fz::kTell);
        // A host that says it stands elsewhere and cannot move is not read:
        // its bytes belong to another place.  One that cannot say where it
        // stands is read whatever the move reports.
        bool readable = true;
        if (t.failed || t.got != at) {
            const OpRecord &sk = next(fz::kSeek);
            check(sk.a == 0 && static_cast<uint32_t>(sk.b) == at, "the refill's move", sk.b, at);
            readable = t.failed || !sk.failed;
        }
        const OpRecord *r = readable ? &next(fz::kRead) : nullptr;
        if (r != nullptr)
            check(r->a == static_cast<int32_t>(kBufferSize), "the refill's read size", r->a);
        if (r == nullptr || r->failed || r->got == 0) {
            check(got == -1, "a read at the end of data", got);
            m.wLen = 0;
            ++m.deficit;
            ++m.pos;
            // Long runs of reads at the end are rebased, keeping the
            // position; the next refill then reads one position back.
            if (m.deficit > 30000) m.deficit = 1;
            return;
        }
        const int want = file_byte(r->posBefore);
        check(got == want, "the first byte of a refill", got, want);
        m.wStart = at;
        m.wLen = r->got;
        m.wSrc = r->posBefore;
        m.deficit = 0;
        m.pos = at + 1;
    }

    void unget() {
        if (lastRead == -2) return;  // only directly after a read
        begin();
        vxungetc(s);
        end();
        if (lastRead == -1) {
            check(m.deficit > 0, "a step back after a -1 with no deficit");
            --m.deficit;
        }
        --m.pos;
        check_tell();
        lastRead = -2;
        // Read straight after: the same byte again, from the buffer.
        begin();
        const int32_t again = vxgetc(s);
        if (m.buffered(m.pos)) {
            check(again == file_byte(m.wSrc + (m.pos - m.wStart)), "the byte after a step back",
                  again);
            ++m.pos;
            end();
        } else {
            refill(again);
            end();
        }
        check_tell();
        lastRead = again;
    }

    void seek(int32_t offset, int16_t whence) {
        begin();
        const int32_t r = VwCharSeek(s, offset, whence);
        uint32_t target;
        if (whence == 1) {
            target = static_cast<uint32_t>(offset) + m.pos;
        } else if (whence == 2) {
            const OpRecord &sk = next(fz::kSeek);
            check(sk.a == 2 && sk.b == offset, "the move from the end", sk.a, sk.b);
            if (sk.failed) {
                check(r == -1, "a failed move from the end", r);
                end();
                check_tell();
                return;
            }
            const OpRecord &t = next(fz::kTell);
            if (t.failed) {
                check(r == -1, "a failed tell after a move from the end", r);
                end();
                check_tell();
                return;
            }
            target = t.got;
        } else {
            target = static_cast<uint32_t>(offset);
        }
        if (m.inside(target)) {
            check(r == 0, "a move inside the buffer", r);
            m.pos = target;
            m.deficit = 0;
        } else {
            const OpRecord &sk = next(fz::kSeek);
            check(sk.a == 0 && static_cast<uint32_t>(sk.b) == target, "the move", sk.b, target);
            check(r == (sk.failed ? -1 : 0), "the move's result", r);
            m.pos = target;
            m.deficit = 0;
            m.wLen = 0;
        }
        end();
        check_tell();
    }

    void block_read(uint16_t wanted) {
        std::vector<uint8_t> dest(wanted > 0 ? wanted : 1);
        uint16_t count = 0xBEEF;
        begin();
        const int32_t r = VwBlockRead(file.handle(), dest.data(), wanted, &count);
        const OpRecord &rd = next(fz::kRead);
        end();
        check(rd.a == wanted, "VwBlockRead's size", rd.a, wanted);
        if (rd.failed) {
            check(r == -1, "a failed VwBlockRead", r);
            return;
        }
        check(r == 0 && count == rd.got, "VwBlockRead's count", count, rd.got);
        for (uint32_t i = 0; i < rd.got; ++i)
            check(dest[i] == bytes[rd.posBefore + i], "a byte of VwBlockRead", i);
    }

    void block_seek(int32_t offset, uint16_t whence) {
        begin();
        const int32_t r = VwBlockSeek(file.handle(), offset, whence);
        const OpRecord &sk = next(fz::kSeek);
        end();
        check(sk.a == whence && sk.b == offset, "VwBlockSeek's arguments", sk.a, sk.b);
        check(r == (sk.failed ? -1 : 0), "VwBlockSeek's result", r);
    }

    void block_tell() {
        begin();
        const uint32_t r = VwBlockTell(file.handle());
        const OpRecord &t = next(fz::kTell);
        end();
        check(r == (t.failed ? 0xFFFFFFFFu : t.got), "VwBlockTell's result", r, t.got);
    }

    void rebind() {
        begin();
        HostFile f = VwCharToBlock(s);
        check(f == file.handle(), "VwCharToBlock handed back another file");
        s = VwBlockToChar(f);
        check(s != nullptr, "VwBlockToChar gave null");
        end();
        m = Model{};
        lastRead = -2;
        check_tell();
    }

    // VwBlockOpen or VwCharBlockOpen with a name from the input.
    void open(Input &in, bool asStream) {
        const uint8_t flags = in.u8();
        const size_t len = in.u16() % 300;
        std::vector<char> name(len + 1, 0);
        for (size_t i = 0; i < len; ++i) {
            char ch = static_cast<char>(in.u8());
            if (ch == 0) ch = (i % 3 == 0) ? '/' : (i % 3 == 1) ? ':' : '\\';
            name[i] = ch;
        }
        // The host's open answers every name with `child`, by name when
        // flag 1 is set and beside the parent when flag 2 is.
        const bool openByNameOk = (flags & 1) != 0;
        dxt::MemDir dir;
        dir.anyName = openByNameOk ? &child : nullptr;
        dir.anyBaseName = (flags & 2) != 0 ? &child : nullptr;

        // The base name: after the last '\', '/' or ':'.
        size_t base = 0;
        for (size_t i = 0; i < len; ++i)
            if (name[i] == '\\' || name[i] == '/' || name[i] == ':') base = i + 1;
        const size_t baseLen = len - base;

        HostFile opened = VW_BAD_HOSTFILE;
        VwCharStream *cs = VW_BAD_STREAM;
        if (asStream) {
            cs = VwCharBlockOpen(s, name.data(), static_cast<int16_t>(flags));
            if (cs != VW_BAD_STREAM) {
                check(cs != nullptr, "VwCharBlockOpen gave null");
                opened = VwCharToBlock(cs) == child.handle() ? child.handle() : nullptr;
                check(opened != nullptr, "VwCharBlockOpen's stream is over another file");
                cs = VwBlockToChar(opened);
            }
        } else {
            opened = VwBlockOpen(file.handle(), name.data(), static_cast<int16_t>(flags));
        }
        const size_t opens = dir.log.size();
        HostFile want = VW_BAD_HOSTFILE;
        if (len == 0) {
            check(opens == 0, "an empty name reached the host");
        } else if (openByNameOk) {
            check(opens == 1 && dir.lastCode == 1 && dir.lastName == name.data(),
                  "the open by name");
            want = child.handle();
        } else if (baseLen >= 256) {
            check(opens == 1, "a base name too long for the sibling record reached the host");
        } else {
            check(opens == 2 && dir.lastCode == 9, "no open beside the parent after a failed open");
            check(dir.lastParent == file.handle(), "the sibling record's parent");
            check(dir.lastTerminated, "the sibling record's name is not terminated");
            check(dir.lastName == name.data() + base, "the sibling record's name");
            if (dir.anyBaseName != nullptr) want = child.handle();
        }
        check(opened == want, "the opened file");
        if (asStream && cs != VW_BAD_STREAM) {
            const size_t closes = child.count(fz::kClose);
            child.pos = 77;  // wherever the host file stands, the stream starts at 0
            const int32_t first = vxgetc(cs);
            check(first == (!child.data.empty() ? child.data[0] : -1),
                  "the first byte of an opened stream", first);
            check(VwCharBlockClose(cs) == 0, "VwCharBlockClose result");
            check(child.count(fz::kClose) == closes + 1, "VwCharBlockClose did not close the file");
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool trace = std::getenv("DXFUZZ_TRACE") != nullptr;
    Input in{data, size};
    const size_t len = std::min<size_t>(in.u16() % 6000, size - std::min(size, in.at));
    Harness h;
    h.bytes.assign(data + in.at, data + in.at + len);
    in.at += len;
    fz::prepare_file(h.file, h.bytes.data(), h.bytes.size());
    h.file.records = &h.log;
    // The opened file: the same bytes backwards.
    std::vector<uint8_t> rev(h.bytes.rbegin(), h.bytes.rend());
    fz::prepare_file(h.child, rev.data(), rev.size());
    h.file.pos = in.u16();  // a new stream starts at 0 wherever the file stands
    h.s = VwBlockToChar(h.file.handle());
    check(h.s != nullptr, "VwBlockToChar gave null");
    h.check_tell();

    for (int ops = 0; in.more() && ops < 2000; ++ops) {
        const uint8_t op = in.u8();
        if (trace)
            std::fprintf(stderr, "op %d (%d): pos %u deficit %u window %u+%u from %u, host at %u\n",
                         ops, op % 16, h.m.pos, h.m.deficit, h.m.wStart, h.m.wLen, h.m.wSrc,
                         h.file.pos);
        switch (op % 16) {
            case 0:
            case 1:
            case 2: h.read(); break;
            case 3: h.unget(); break;
            case 4: {
                static constexpr int16_t kWhence[8] = {0, 1, 2, 1, 3, -1, 2, 0};
                const int16_t whence = kWhence[(op >> 4) & 7];
                int32_t offset = static_cast<int16_t>(in.u16());
                if (op & 0x80) offset = in.i32();
                h.seek(offset, whence);
                break;
            }
            case 5:
                h.begin();
                h.check_tell();
                h.end();
                break;
            case 6: {
                const uint8_t f = in.u8();
                static constexpr dxt::HostOp kOps[3] = {fz::kRead, fz::kSeek, fz::kTell};
                h.file.fail_at(kOps[f % 3], 1 + ((f >> 2) & 7), (f & 0x20) != 0);
                break;
            }
            case 7: h.file.clear_faults(); break;
            case 8: h.file.maxChunk = kChunks[(op >> 4) & 7]; break;
            case 9: {
                const int n = 1 + in.u8();
                for (int i = 0; i < n; ++i) h.read();
                break;
            }
            case 10: h.file.pos = in.u16(); break;  // someone else moved the host file
            case 11: {
                const uint8_t k = in.u8();
                if (k % 3 == 0)
                    h.block_read(in.u16());
                else if (k % 3 == 1)
                    h.block_seek(static_cast<int16_t>(in.u16()), static_cast<uint16_t>(k >> 2));
                else
                    h.block_tell();
                break;
            }
            case 12: h.rebind(); break;
            case 13: h.open(in, (op & 0x10) != 0); break;
            case 14: {
                // A long run at the end of data: the position keeps rising.
                h.seek(0, 2);
                for (int i = 0; i < 40; ++i) h.read();
                break;
            }
            default: h.seek(static_cast<int16_t>(in.u16()) % 64, 1); break;
        }
        if (op % 16 != 0 && op % 16 != 1 && op % 16 != 2 && op % 16 != 9 && op % 16 != 3 &&
            op % 16 != 14)
            h.lastRead = -2;
    }
    HostFile back = VwCharToBlock(h.s);
    check(back == h.file.handle(), "VwCharToBlock handed back another file");
    return 0;
}
