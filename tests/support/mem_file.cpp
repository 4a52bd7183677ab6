/*
 * Plays the host for the filter with files held in memory. A MemFile's handle leads to a table of
 * static operations; those on an open file find the MemFile again through from, ask should_fail
 * whether to fail, and then act on the data and position. Opens go instead to the MemDir current
 * on the calling thread, which looks the name up among its files.
 */
#include "support/mem_file.h"

#include <algorithm>
#include <cstring>

namespace dxt {

namespace {

constexpr uint32_t kMagic = 0x4d454d46;  // "MEMF"

// Each thread has its own current MemDir, while the breach callback below is shared by all
// threads.
thread_local MemDir *currentDir = nullptr;
ContractBreach contractBreach = nullptr;

// A breach of the filter's side of the contract, when checks are on.
void expect(bool ok, const char *what, long long value = 0) {
    if (!ok && contractBreach != nullptr) contractBreach(what, value);
}

}  // namespace

void set_contract_breach(ContractBreach breach) { contractBreach = breach; }

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

MemFile::MemFile(Bytes d) : data(std::move(d)) {
    rec_.ops.close = &op_close;
    rec_.ops.read = &op_read;
    rec_.ops.slot2 = nullptr;
    rec_.ops.seek = &op_seek;
    rec_.ops.tell = &op_tell;
    rec_.ops.slot5 = nullptr;
    rec_.ops.open = &op_open;
    // The record points back at this object, so a handle is good only while the MemFile lives at
    // this address.
    rec_.self = this;
    rec_.magic = kMagic;
}

// Any handle other than null and VW_BAD_HOSTFILE is dereferenced to check its magic, so it must
// point to readable memory.
MemFile *MemFile::from(HostFile f) {
    if (f == nullptr || f == VW_BAD_HOSTFILE) return nullptr;
    auto *r = reinterpret_cast<Rec *>(f);
    return r->magic == kMagic ? r->self : nullptr;
}

// The chunk limit, short-read seed, fail code and logging switch keep their values. The bytes at d
// must not lie inside data, which is being replaced.
void MemFile::reset(const uint8_t *d, size_t n) {
    data.assign(d, d + n);
    pos = 0;
    bytesServed = 0;
    clear_log();
    clear_faults();
}

void MemFile::note(std::string line) {
    if (logging) log.push_back(std::move(line));
}

void MemFile::record(const OpRecord &r) {
    if (records != nullptr) records->push_back(r);
}

// Zeroes the call counts too, but leaves a pending fault's countdown alone.
void MemFile::clear_log() {
    log.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
}

// Counting starts at the next call of op, whatever counts_ holds: nth 1 fails that call, and 0 or
// less fails none. An earlier fault for the same op is replaced.
void MemFile::fail_at(HostOp op, int64_t nth, bool forGood) {
    faults_[static_cast<int>(op)] = Fault{nth, forGood, false};
}

void MemFile::clear_faults() {
    for (auto &f : faults_) f = Fault{};
    fired = false;
}

// Must run once per operation, as each call uses up one step. With nth 3 the countdown goes 2, 1,
// 0 and the third call fails; later calls succeed unless forGood set active.
bool MemFile::should_fail(HostOp op) {
    int i = static_cast<int>(op);
    ++counts_[i];
    Fault &f = faults_[i];
    if (f.active) return true;  // failing for good
    if (f.countdown <= 0) return false;
    if (--f.countdown > 0) return false;
    f.active = f.forGood;
    fired = true;
    return true;
}

int32_t MemFile::op_close(HostFile f) {
    MemFile *m = from(f);
    bool fail = m->should_fail(HostOp::Close);
    // Testing logging here as well as in note saves building the text when the log is off.
    if (m->logging) m->note(fail ? "close()=FAIL" : "close()");
    return fail ? m->failCode : 0;
}

int32_t MemFile::op_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
    MemFile *m = from(f);
    expect(dest != nullptr && count != nullptr, "read without a destination or count");
    OpRecord r{HostOp::Read, static_cast<int32_t>(wanted), 0, m->pos, 0, false};
    if (m->should_fail(HostOp::Read)) {
        if (m->scribbleFailedReads) {
            // A failed read promises nothing: scribble over the count and
            // the buffer, so that a caller trusting either shows.
            *count = wanted;
            std::memset(dest, 0xEE, wanted);
        }
        if (m->logging) m->note("read(" + std::to_string(wanted) + ")=FAIL");
        r.failed = true;
        m->record(r);
        // The position has not moved, so a retry reads the same bytes.
        return m->failCode;
    }
    // A seek may have gone past the end; without the test, size 10 less position 12 would wrap to
    // a huge count.
    uint32_t avail = m->pos < m->data.size() ? static_cast<uint32_t>(m->data.size() - m->pos) : 0;
    uint32_t n = std::min({wanted, avail, m->maxChunk});
    // The random limit is at least 1, so it never makes a read look like the end of the data.
    if (m->randomShortReads != 0) n = std::min(n, m->next_short_read());
    // Every byte of the destination the filter offered must be writable:
    // touch the last one it asked for, then copy.
    if (m->touchWholeDestination && wanted > 0)
        static_cast<volatile uint8_t *>(dest)[wanted - 1] = 0xA5;
    // Copying after the touch lets a full read overwrite the 0xA5; a short one leaves it in the
    // last byte.
    if (n > 0) std::memcpy(dest, m->data.data() + m->pos, n);
    m->pos += n;
    m->bytesServed += n;
    *count = n;
    if (m->logging) m->note("read(" + std::to_string(wanted) + ")=" + std::to_string(n));
    r.got = n;
    m->record(r);
    return 0;
}

uint32_t MemFile::next_short_read() {
    // xorshift64*: any seed but 0 gives a long sequence.
    uint64_t &x = randomShortReads;
    // x is a reference, so the seed itself advances and the next read gets a new limit.
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    const uint64_t r = (x * 0x2545F4914F6CDD1Dull) >> 32;
    // The low two bits choose the range, the rest the size: r = 400 gives 1 + 100 % 16 = 5, r =
    // 401 gives 1 + 100 = 101.
    return static_cast<uint32_t>(r % 4 == 0 ? 1 + (r >> 2) % 16 : 1 + (r >> 2) % 2048);
}

int32_t MemFile::op_seek(HostFile f, uint16_t whence, int32_t offset) {
    MemFile *m = from(f);
    auto line = [&] {
        return "seek(" + std::to_string(whence) + "," + std::to_string(offset) + ")";
    };
    // Starts as failed, so both error returns record it correctly; only a completed move clears
    // it.
    OpRecord r{HostOp::Seek, whence, offset, m->pos, 0, true};
    if (m->should_fail(HostOp::Seek)) {
        if (m->logging) m->note(line() + "=FAIL");
        m->record(r);
        return m->failCode;
    }
    // 64-bit sums keep a negative or too large target visible: position 4 with offset -5 gives -1,
    // which is refused and leaves the position at 4.
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t{m->pos} : int64_t(m->data.size());
    int64_t target = base + offset;
    if (whence > 2 || target < 0 || target > int64_t{UINT32_MAX}) {
        if (m->logging) m->note(line() + "=BAD");
        m->record(r);
        return m->failCode;
    }
    m->pos = static_cast<uint32_t>(target);
    if (m->logging) m->note(line());
    r.failed = false;
    m->record(r);
    return 0;
}

int32_t MemFile::op_tell(HostFile f, uint32_t *pos) {
    MemFile *m = from(f);
    expect(pos != nullptr, "tell without a place for the position");
    OpRecord r{HostOp::Tell, 0, 0, m->pos, m->pos, false};
    if (m->should_fail(HostOp::Tell)) {
        if (m->logging) m->note("tell()=FAIL");
        r.failed = true;
        m->record(r);
        return m->failCode;
    }
    *pos = m->pos;
    if (m->logging) m->note("tell()=" + std::to_string(m->pos));
    m->record(r);
    return 0;
}

// No MemFile is involved yet, so fail_at and the call counts have no effect on opens.
int32_t MemFile::op_open(HostFile *out, int32_t code, const void *what, int32_t one) {
    MemDir *d = MemDir::current();
    expect(d != nullptr, "open with no MemDir to answer it");
    return d != nullptr ? d->open(out, code, what, one) : -1;
}

// MemDirs nest like a stack, so they must be destroyed in reverse order, on the thread that made
// them.
MemDir::MemDir() : previous_(currentDir) { currentDir = this; }

MemDir::~MemDir() { currentDir = previous_; }

MemDir *MemDir::current() { return currentDir; }

int32_t MemDir::open(HostFile *out, int32_t code, const void *what, int32_t one) {
    expect(out != nullptr && what != nullptr, "open without a place or a name");
    expect(one == 1, "open's last argument is always 1", one);
    MemFile *found = nullptr;
    lastCode = code;
    std::string line = "open(" + std::to_string(code) + ",";
    if (code == 1) {
        const char *name = static_cast<const char *>(what);
        line.append("\"").append(name).append("\"");
        lastName = name;
        lastTerminated = true;
        auto it = names_.find(name);
        if (it != names_.end()) found = it->second;
        // When set, anyName wins even over a registered name.
        if (anyName != nullptr) found = anyName;
    } else if (code == 9) {
        const auto *sibling = static_cast<const SiblingSpec *>(what);
        // The base name must be terminated inside its 256-byte field.
        const void *nul = std::memchr(sibling->name, 0, sizeof sibling->name);
        // Without a NUL the string takes the whole field, so nothing beyond it is read.
        std::string name =
            nul ? std::string(sibling->name) : std::string(sibling->name, sizeof sibling->name);
        line.append("\"").append(name).append("\"");
        if (!nul) line += " unterminated";
        lastName = name;
        lastTerminated = nul != nullptr;
        lastParent = sibling->parent;
        // A bad parent is only noted in the log; the open can still succeed.
        if (MemFile::from(sibling->parent) == nullptr) line += " parent=?";
        auto it = baseNames_.find(name);
        if (it != baseNames_.end()) found = it->second;
        if (anyBaseName != nullptr) found = anyBaseName;
    } else {
        expect(false, "open with a code other than 1 and 9", code);
        line += "?";
    }
    line += ")";
    if (one != 1) line += " one=" + std::to_string(one);
    // Logged before the result is known, so failed opens appear too.
    log.push_back(line);
    // On failure the caller's handle is not written. On success it gets the file's own handle,
    // without a rewind.
    if (found == nullptr) return -1;
    *out = found->handle();
    return 0;
}

}  // namespace dxt
