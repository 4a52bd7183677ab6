/*
 * Gives the module a file through a table of functions, whatever the input is. open and spool make
 * an input seekable: a regular file is used in place, while a pipe or device is taken into memory,
 * or into a temporary file once it outgrows that. op_read then goes by kind_: pread windows for
 * Positioned, a copy for Memory, the descriptor itself for Stream. The first two keep their place
 * in pos_ alone. op_open finds siblings in a parent's folder; for code 1 a ParentScope must have
 * set that parent on the same thread.
 */
#include "host/host_file.h"

#include "host/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace dxhost {

namespace {

// The document whose folder open code 1 looks in, on this thread.
thread_local const FdFile *tParent = nullptr;

constexpr const char *kTooLarge = "too large (documents are limited to 4 GiB)";

// A stream is read in pieces of this size.
constexpr size_t kSpoolChunk = 64 * 1024;

void set_error(std::string *error, const std::string &why) {
    if (error) *error = why;
}

// Clears O_NONBLOCK: the open must not wait, the reads may.
void blocking_reads(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// read(2) until `n` bytes, the end or an error (-1, errno set).
ssize_t read_fully(int fd, unsigned char *out, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // The end is the one way to a short count without an error, so callers may take fewer than
        // n bytes as proof that the input is finished.
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool write_fully(int fd, const unsigned char *p, size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// An unnamed temporary file: nothing is left behind whatever happens.
int unnamed_temporary() {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
#ifdef O_TMPFILE
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // Reached when O_TMPFILE is not defined or the open with it failed, as it does on file systems
    // that lack support for it. The name exists only from mkostemp to unlink; the open descriptor
    // keeps the data until it is closed.
    std::string pattern = dir + "/dxconv-spool-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd2 = mkostemp(name.data(), O_CLOEXEC);
    if (fd2 >= 0) ::unlink(name.data());
    return fd2;
}

}  // namespace

// The name has to be a single path component, looked up in the parent's folder. Two dots are
// refused wherever they stand, so "A..DOC" is turned down as well as "..". strnlen gives room when
// the field holds no NUL, so nothing beyond the field is read.
bool is_safe_sibling_name(const char *name, size_t room) {
    size_t len = strnlen(name, room);
    if (len == 0 || len == room) return false;  // empty, or not terminated inside its field
    std::string_view n(name, len);
    return n.find('/') == std::string_view::npos && n.find("..") == std::string_view::npos &&
           n != ".";
}

// The record stores this object's own address next to the operations, so the object must stay
// where it was built.
FdFile::FdFile(UniqueFd fd, std::string dir, uint64_t size, Kind kind, uint64_t pos)
    : record_{{
                  &FdFile::op_close,  // slot 0: close
                  &FdFile::op_read,   // slot 1: read
                  nullptr,            // slot 2: never called
                  &FdFile::op_seek,   // slot 3: seek
                  &FdFile::op_tell,   // slot 4: tell
                  nullptr,            // slot 5: never called
                  &FdFile::op_open,   // slot 6: open
              },
              this},
      fd_(std::move(fd)),
      dir_(std::move(dir)),
      size_(size),
      kind_(kind),
      pos_(pos) {
    static_assert(std::is_standard_layout_v<Record> && offsetof(Record, ops) == 0,
                  "the module sees the file as the record's first member");
}

FdFile::Ptr FdFile::open(const std::string &path, std::string *error, FirstLook look) {
    // O_NONBLOCK: a FIFO without a writer or a device cannot hold the open.
    // It changes nothing for a regular file, so only a stream has it
    // cleared (spool).
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        set_error(error, std::strerror(errno));
        return nullptr;
    }
    return spool(std::move(fd), directory_of(path), error, true, look);
}

// Takes the descriptor as it is, with no copy and no size limit. A regular file that can tell its
// offset is read with pread from that offset on; anything else becomes a Stream of size 0, whose
// seek and tell work only as far as the descriptor supports lseek.
FdFile::Ptr FdFile::adopt(UniqueFd fd, const std::string &dir) {
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        off_t at = lseek(fd.get(), 0, SEEK_CUR);
        if (at >= 0)
            return make(std::move(fd), dir, static_cast<uint64_t>(st.st_size), Kind::Positioned,
                        static_cast<uint64_t>(at));
    }
    return make(std::move(fd), dir, 0, Kind::Stream, 0);
}

// Takes over fd and returns a file that can be sought in, or null with *error set. look is
// consulted for streams only; a regular file is returned without calling it.
FdFile::Ptr FdFile::spool(UniqueFd fd, const std::string &dir, std::string *error, bool atStart,
                          FirstLook look) {
    struct stat st;
    if (fstat(fd.get(), &st) != 0) {
        set_error(error, std::strerror(errno));
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        set_error(error, std::strerror(EISDIR));  // as every other report of it says
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return spool_stream(std::move(fd), dir, error, look);
    // The module's positions are 32 bits wide (see op_tell), so a larger file would have bytes
    // that it could not address.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        set_error(error, kTooLarge);
        return nullptr;
    }
    // Standard input redirected from a file stands where the shell left
    // it; a file just opened stands at 0.
    off_t at = atStart ? 0 : lseek(fd.get(), 0, SEEK_CUR);
    if (at < 0) at = 0;
    return make(std::move(fd), dir, static_cast<uint64_t>(st.st_size), Kind::Positioned,
                static_cast<uint64_t>(at));
}

FdFile::Ptr FdFile::spool_stream(UniqueFd fd, const std::string &dir, std::string *error,
                                 FirstLook look) {
    // open leaves O_NONBLOCK set. With it, a read from a pipe that is empty for the moment would
    // fail with EAGAIN, and read_fully would report that as an error.
    blocking_reads(fd.get());
    std::vector<unsigned char> bytes;
    // No doubling past the bound (pages are touched as they are filled).
    bytes.reserve(kSpoolInMemory + kSpoolChunk);
    if (look) {
        // The first bytes decide whether the rest is worth taking in.
        bytes.resize(kFirstLookBytes);
        const ssize_t n = read_fully(fd.get(), bytes.data(), kFirstLookBytes);
        if (n < 0) {
            set_error(error, std::strerror(errno));
            return nullptr;
        }
        bytes.resize(static_cast<size_t>(n));
        std::string why;
        if (!look(bytes.data(), bytes.size(), &why)) {
            set_error(error, why);
            return nullptr;
        }
        // A stream of exactly kFirstLookBytes is not yet known to be complete, so it goes on to
        // the reads below.
        if (bytes.size() < kFirstLookBytes) {  // all of it is here
            Ptr f = make(UniqueFd(), dir, bytes.size(), Kind::Memory, 0);
            f->memory_ = std::move(bytes);
            f->spooled_ = true;
            return f;
        }
    }
    // The bound is tested before a chunk is added, so have is at most kSpoolInMemory - 1 here and
    // the vector stays within the capacity reserved above. An input that ends inside the last
    // chunk may thus be kept in memory although it is a little over kSpoolInMemory.
    while (bytes.size() < kSpoolInMemory) {
        const size_t have = bytes.size();
        bytes.resize(have + kSpoolChunk);
        const ssize_t n = read_fully(fd.get(), bytes.data() + have, kSpoolChunk);
        if (n < 0) {
            set_error(error, std::strerror(errno));
            return nullptr;
        }
        bytes.resize(have + static_cast<size_t>(n));
        if (static_cast<size_t>(n) < kSpoolChunk) {  // all of it is here
            Ptr f = make(UniqueFd(), dir, bytes.size(), Kind::Memory, 0);
            f->memory_ = std::move(bytes);
            f->spooled_ = true;
            return f;
        }
    }
    return spool_to_temporary(std::move(fd), std::move(bytes), dir, error);
}

// Writes the bytes already taken in, then the rest of the stream, to a temporary file. It needs
// both parts in this order, since head has been consumed from fd and cannot be read from there
// again.
FdFile::Ptr FdFile::spool_to_temporary(UniqueFd fd, std::vector<unsigned char> head,
                                       const std::string &dir, std::string *error) {
    UniqueFd tmp(unnamed_temporary());
    if (!tmp) {
        set_error(error, std::string("cannot spool the input: ") + std::strerror(errno));
        return nullptr;
    }
    uint64_t total = head.size();
    bool ok = write_fully(tmp.get(), head.data(), head.size());
    std::string why = ok ? "" : std::string("cannot spool the input: ") + std::strerror(errno);
    // The head has been written by now, so its storage serves as the buffer for the remaining
    // chunks.
    std::vector<unsigned char> &chunk = head;
    chunk.resize(kSpoolChunk);
    while (ok) {
        // The total is checked before the chunk is written: the one that would pass UINT32_MAX is
        // not stored, and the whole input is refused. A short last chunk is written like the
        // others, and the next read gives 0 and ends the loop.
        const ssize_t n = read_fully(fd.get(), chunk.data(), kSpoolChunk);
        if (n < 0) {
            why = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if ((total += static_cast<uint64_t>(n)) > UINT32_MAX) {
            why = kTooLarge;
            ok = false;
        } else if (!write_fully(tmp.get(), chunk.data(), static_cast<size_t>(n))) {
            why = std::string("cannot spool the input: ") + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) {
        set_error(error, why);
        return nullptr;
    }
    // Writing has left the descriptor's own offset at the end. That does no harm, because a
    // Positioned file is read with pread from pos_, which starts at 0.
    Ptr f = make(std::move(tmp), dir, total, Kind::Positioned, 0);
    f->spooled_ = true;
    return f;
}

// Scopes nest: each puts back the parent it found, so they must end in the reverse order of their
// start, on the thread that made them. The parent is only pointed at and has to outlive the scope.
FdFile::ParentScope::ParentScope(const FdFile *parent) : previous_(tParent) { tParent = parent; }
FdFile::ParentScope::~ParentScope() { tParent = previous_; }

int32_t FdFile::op_close(HostFile h) {
    FdFile *f = from(h);
    // Closed by hand before the delete so that the result can be reported. The handle is dead
    // afterwards, even when -1 is returned.
    const int err = f->fd_.close();
    delete f;
    return err == 0 ? 0 : -1;
}

int32_t FdFile::op_read(HostFile h, void *dest, uint32_t wanted, uint32_t *count) {
    FdFile *f = from(h);
    // The limit is tested before the read, not against its size: with a limit of 100 and 90 bytes
    // read, a request for 50 is still served in full and the next one is refused. On this path, as
    // on a failed read, *count is left untouched.
    if (f->bytesRead_ >= f->readLimit_) {
        f->limitReached_ = true;
        return -1;  // the module takes it for the end of data
    }
    auto *out = static_cast<unsigned char *>(dest);
    uint32_t got = 0;
    int32_t rc;
    switch (f->kind_) {
        case Kind::Positioned: rc = f->read_ahead(out, wanted, &got); break;
        case Kind::Memory: rc = f->read_memory(out, wanted, &got); break;
        default: rc = f->read_direct(out, wanted, &got); break;
    }
    if (rc != 0) return rc;
    *count = got;
    f->bytesRead_ += got;
    // Counts progress through the document, not bytes delivered: with reach_ at 100, a second read
    // from 40 to 120 adds only 20. Bytes skipped by a seek count once a read ends beyond them.
    // pos_ may lie past the end after a seek, hence the cap at size_.
    if (f->counter_ && f->kind_ != Kind::Stream && f->pos_ > f->reach_) {
        const uint64_t reach = std::min(f->pos_, f->size_);
        if (reach > f->reach_) f->counter_->fetch_add(reach - f->reach_, std::memory_order_relaxed);
        f->reach_ = std::max(f->reach_, reach);
    }
    return 0;
}

int32_t FdFile::read_direct(unsigned char *out, uint32_t wanted, uint32_t *count) {
    ssize_t n = read_fully(fd_.get(), out, wanted);
    if (n < 0) {
        if (!osError_) osError_ = errno;
        return -1;
    }
    *count = static_cast<uint32_t>(n);
    return 0;
}

int32_t FdFile::read_memory(unsigned char *out, uint32_t wanted, uint32_t *count) {
    // A seek may have put pos_ past the end; the test keeps the unsigned subtraction from wrapping
    // to a huge count.
    uint64_t left = pos_ < memory_.size() ? memory_.size() - pos_ : 0;
    auto n = static_cast<uint32_t>(std::min<uint64_t>(wanted, left));
    if (n) std::memcpy(out, memory_.data() + pos_, n);
    pos_ += n;
    *count = n;
    return 0;
}

// Copies from one window after another until the request is met, so it may span several. The
// windows share one allocation, in which window i owns the kReadAhead bytes from i * kReadAhead
// on.
int32_t FdFile::read_ahead(unsigned char *out, uint32_t wanted, uint32_t *count) {
    uint32_t got = 0;
    while (got < wanted) {
        const Window *w = window_at_position();
        if (!w) return -1;
        if (w->len == 0) break;  // end of the file
        const uint64_t into = pos_ - w->start;
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(wanted - got, w->len - into));
        const size_t slot = static_cast<size_t>(w - windows_);
        std::memcpy(out + got, windowBytes_.get() + slot * kReadAhead + into, n);
        got += n;
        pos_ += n;
    }
    *count = got;
    return 0;
}

// Returns the window that holds pos_, refilling the least recently used one when none does. Null
// means a read error; a window of length 0 means the end. The bytes of a window hold only until a
// later call refills it.
const FdFile::Window *FdFile::window_at_position() {
    static const Window kEnd{};
    if (pos_ >= size_) return &kEnd;  // the end of the document: no need to ask the OS
    Window *oldest = &windows_[0];
    for (Window &w : windows_) {
        if (pos_ >= w.start && pos_ - w.start < w.len) {
            w.lastUse = ++useClock_;
            return &w;
        }
        if (w.lastUse < oldest->lastUse) oldest = &w;
    }
    // Outside every window: ask the OS for as much as fits, up to the end.
    if (!windowBytes_)
        windowBytes_ = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<size_t>(kWindows) * kReadAhead);
    unsigned char *bytes = windowBytes_.get() + static_cast<size_t>(oldest - windows_) * kReadAhead;
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kReadAhead, size_ - pos_));
    oldest->start = pos_;
    // Emptied before the refill: if the first pread fails, length 0 matches no position, so the
    // old bytes cannot be taken for those at the new start.
    oldest->len = 0;
    oldest->lastUse = ++useClock_;
    while (oldest->len < want) {
        ssize_t n = ::pread(fd_.get(), bytes + oldest->len, want - oldest->len,
                            static_cast<off_t>(pos_ + oldest->len));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (oldest->len > 0) break;  // what came before the failure; the reader meets it there
            if (!osError_) osError_ = errno;
            return nullptr;
        }
        if (n == 0) break;  // the file shrank: its end is here
        oldest->len += static_cast<uint32_t>(n);
    }
    return oldest;
}

// Asks the OS again for a Positioned file, so growth or shrinkage since the opening shows here,
// while size_ keeps the old value that reads and seeks go by.
uint64_t FdFile::current_size() const {
    if (kind_ == Kind::Memory) return memory_.size();
    struct stat st;
    if (kind_ == Kind::Positioned && fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode))
        return static_cast<uint64_t>(st.st_size);
    return size_;
}

// Reads at another place and then puts pos_ back, so the module does not notice. Going round
// op_read, it counts towards neither the read limit nor counter_, but it does use the windows and
// may displace one. A Stream has no position of its own to restore and gives 0.
size_t FdFile::peek(uint64_t at, std::span<uint8_t> out) {
    if (kind_ == Kind::Stream) return 0;
    const uint64_t keep = pos_;
    pos_ = at;
    uint32_t got = 0;
    const auto n = static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX));
    const int32_t rc =
        kind_ == Kind::Memory ? read_memory(out.data(), n, &got) : read_ahead(out.data(), n, &got);
    pos_ = keep;
    return rc == 0 ? got : 0;
}

int32_t FdFile::op_seek(HostFile h, uint16_t whence, int32_t offset) {
    FdFile *f = from(h);
    const bool positioned = f->kind_ != Kind::Stream;
    off_t base;
    switch (whence) {
        case 0: base = 0; break;
        case 1:
            base = positioned ? static_cast<off_t>(f->pos_) : lseek(f->fd_.get(), 0, SEEK_CUR);
            break;
        case 2: base = static_cast<off_t>(f->size_); break;
        default: return -1;  // no other origin is defined
    }
    if (base < 0) return -1;
    // From the start the offset is a position: unsigned, all 32 bits.
    off_t target = whence == 0 ? static_cast<off_t>(static_cast<uint32_t>(offset))
                               : base + static_cast<off_t>(offset);
    // With a 64-bit off_t, offset -1 from the start is 4294967295, the highest position accepted;
    // from the current position 10 it gives 9. A target past size_ is accepted too, and a
    // Positioned or Memory file then reads 0 bytes there.
    if (target < 0 || target > static_cast<off_t>(UINT32_MAX)) return -1;
    if (positioned) {
        f->pos_ = static_cast<uint64_t>(target);  // the next read starts there
        return 0;
    }
    return lseek(f->fd_.get(), target, SEEK_SET) == target ? 0 : -1;
}

int32_t FdFile::op_tell(HostFile h, uint32_t *pos) {
    FdFile *f = from(h);
    off_t at =
        f->kind_ != Kind::Stream ? static_cast<off_t>(f->pos_) : lseek(f->fd_.get(), 0, SEEK_CUR);
    // Also covers a Stream on a pipe, where lseek gives -1.
    if (at < 0 || at > static_cast<off_t>(UINT32_MAX)) return -1;
    *pos = static_cast<uint32_t>(at);
    return 0;
}

// Code 1 passes a bare name and relies on the thread's current parent; code 9 passes a SiblingSpec
// that brings its own. The new file inherits the parent's folder, so it can serve as a parent in
// turn.
int32_t FdFile::op_open(HostFile *out, int32_t code, const void *what, int32_t /*one*/) {
    if (!out || !what) return -1;
    const FdFile *parent = nullptr;
    const char *name = nullptr;
    size_t room = 0;
    if (code == 1) {
        parent = tParent;
        name = static_cast<const char *>(what);
        room = 256;  // the same limit as a sibling's name field
    } else if (code == 9) {
        const auto *sibling = static_cast<const SiblingSpec *>(what);
        parent = sibling->parent ? from(sibling->parent) : nullptr;
        name = sibling->name;
        room = sizeof sibling->name;
    } else {
        return -1;  // no other way of naming a file is known to this host
    }
    if (!parent || !is_safe_sibling_name(name, room)) return -1;
    const UniqueFd dir(::open(parent->dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return -1;
    // Opened relative to the folder, and O_NOFOLLOW makes a symbolic link of that name fail.
    // O_NONBLOCK keeps a FIFO from holding the open; the fstat below then refuses it as not a
    // regular file.
    UniqueFd fd(::openat(dir.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return -1;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        return -1;
    // The module owns the sibling from here and closes it through op_close.
    *out = make(std::move(fd), parent->dir_, static_cast<uint64_t>(st.st_size), Kind::Positioned, 0)
               .release()
               ->handle();
    return 0;
}

}  // namespace dxhost
