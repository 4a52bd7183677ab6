#include "support/mem_file.h"

#include <algorithm>
#include <cstring>

namespace dxt {

namespace {

constexpr uint32_t kMagic = 0x4d454d46;  // "MEMF"

thread_local MemDir *currentDir = nullptr;

}  // namespace

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

MemFile::MemFile(Bytes d) : data(std::move(d)) {
    rec_.ops.close = &opClose;
    rec_.ops.read = &opRead;
    rec_.ops.slot2 = nullptr;
    rec_.ops.seek = &opSeek;
    rec_.ops.tell = &opTell;
    rec_.ops.slot5 = nullptr;
    rec_.ops.open = &opOpen;
    rec_.self = this;
    rec_.magic = kMagic;
}

MemFile *MemFile::from(HostFile f) {
    if (f == nullptr || f == VW_BAD_HOSTFILE) return nullptr;
    auto *r = reinterpret_cast<Rec *>(f);
    return r->magic == kMagic ? r->self : nullptr;
}

void MemFile::clearLog() {
    log.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
}

void MemFile::failAt(HostOp op, int nth, bool forGood) {
    faults_[static_cast<int>(op)] = Fault{nth, forGood, false};
}

void MemFile::clearFaults() {
    for (auto &f : faults_) f = Fault{};
}

bool MemFile::shouldFail(HostOp op) {
    int i = static_cast<int>(op);
    ++counts_[i];
    Fault &f = faults_[i];
    if (f.active) return true;  // failing for good
    if (f.countdown <= 0) return false;
    if (--f.countdown > 0) return false;
    f.active = f.forGood;
    return true;
}

int32_t MemFile::opClose(HostFile f) {
    MemFile *m = from(f);
    bool fail = m->shouldFail(HostOp::Close);
    m->log.push_back(fail ? "close()=FAIL" : "close()");
    return fail ? m->failCode : 0;
}

int32_t MemFile::opRead(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
    MemFile *m = from(f);
    std::string line = "read(" + std::to_string(wanted) + ")=";
    if (m->shouldFail(HostOp::Read)) {
        // A failed read promises nothing: scribble over the count and the
        // buffer, so that a caller trusting either shows.
        *count = wanted;
        std::memset(dest, 0xEE, wanted);
        m->log.push_back(line + "FAIL");
        return m->failCode;
    }
    uint32_t avail = m->pos < m->data.size() ? static_cast<uint32_t>(m->data.size() - m->pos) : 0;
    uint32_t n = std::min({wanted, avail, m->maxChunk});
    if (n > 0) std::memcpy(dest, m->data.data() + m->pos, n);
    m->pos += n;
    *count = n;
    m->log.push_back(line + std::to_string(n));
    return 0;
}

int32_t MemFile::opSeek(HostFile f, uint16_t whence, int32_t offset) {
    MemFile *m = from(f);
    std::string line = "seek(" + std::to_string(whence) + "," + std::to_string(offset) + ")";
    if (m->shouldFail(HostOp::Seek)) {
        m->log.push_back(line + "=FAIL");
        return m->failCode;
    }
    int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t{m->pos} : int64_t(m->data.size());
    int64_t target = base + offset;
    if (whence > 2 || target < 0 || target > int64_t{UINT32_MAX}) {
        m->log.push_back(line + "=BAD");
        return m->failCode;
    }
    m->pos = static_cast<uint32_t>(target);
    m->log.push_back(line);
    return 0;
}

int32_t MemFile::opTell(HostFile f, uint32_t *pos) {
    MemFile *m = from(f);
    if (m->shouldFail(HostOp::Tell)) {
        m->log.push_back("tell()=FAIL");
        return m->failCode;
    }
    *pos = m->pos;
    m->log.push_back("tell()=" + std::to_string(m->pos));
    return 0;
}

int32_t MemFile::opOpen(HostFile *out, int32_t code, const void *what, int32_t one) {
    MemDir *d = MemDir::current();
    return d != nullptr ? d->open(out, code, what, one) : -1;
}

MemDir::MemDir() : previous_(currentDir) { currentDir = this; }

MemDir::~MemDir() { currentDir = previous_; }

MemDir *MemDir::current() { return currentDir; }

int32_t MemDir::open(HostFile *out, int32_t code, const void *what, int32_t one) {
    MemFile *found = nullptr;
    std::string line = "open(" + std::to_string(code) + ",";
    if (code == 1) {
        const char *name = static_cast<const char *>(what);
        line.append("\"").append(name).append("\"");
        auto it = names_.find(name);
        if (it != names_.end()) found = it->second;
    } else if (code == 9) {
        const auto *sibling = static_cast<const SiblingSpec *>(what);
        // The base name must be terminated inside its 256-byte field.
        const void *nul = std::memchr(sibling->name, 0, sizeof sibling->name);
        std::string name = nul ? std::string(sibling->name) : std::string(sibling->name, sizeof sibling->name);
        line.append("\"").append(name).append("\"");
        if (!nul) line += " unterminated";
        lastParent = sibling->parent;
        if (MemFile::from(sibling->parent) == nullptr) line += " parent=?";
        auto it = baseNames_.find(name);
        if (it != baseNames_.end()) found = it->second;
    } else {
        line += "?";
    }
    line += ")";
    if (one != 1) line += " one=" + std::to_string(one);
    log.push_back(line);
    if (found == nullptr) return -1;
    *out = found->handle();
    return 0;
}

}  // namespace dxt
