/*
 * Serves the module's read, seek, tell, open and close calls from a POSIX descriptor. The module
 * holds a HostFile, which is the FdFile's own address; each operation casts it back and works on
 * that record. Regular files go through readAhead() and windowAtPosition(), with pos_ as their
 * position, while other descriptors go to the OS each time and keep their position there. A record
 * is made by open(), adopt() or opOpen() and lives until its close operation deletes it.
 */
#include "host/host_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace dxhost {

// from() and handle() are plain casts, which hold only while ops_ sits at offset 0; a virtual
// function, for one, would put a pointer in front of it.
static_assert(std::is_standard_layout_v<FdFile>,
              "the module reaches the record through its first member");

namespace {

// "a/b.dx" gives "a", "b.dx" gives "." and "/b.dx" gives "/", so the result is never empty.
std::string directoryOf(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Checks an opened descriptor: a regular file whose positions fit the
// module's 32-bit offsets.  Closes it and returns false otherwise.
bool checkOpened(int fd, uint64_t *size, std::string *error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // The message is taken before ::close, which may change errno.
        if (error)
            *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (error)
            *error = "is a directory";
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = "not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        if (error)
            *error = "too large (documents are limited to 4 GiB)";
        ::close(fd);
        return false;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

} // namespace

bool isSafeSiblingName(const char *name, size_t room) {
    size_t len = strnlen(name, room);
    if (len == 0 || len == room)
        return false; // empty, or not terminated inside its field
    std::string_view n(name, len);
    return n.find('/') == std::string_view::npos && n.find("..") == std::string_view::npos &&
           n != ".";
}

FdFile::FdFile(int fd, std::string dir, uint64_t size)
    : ops_{
          &FdFile::opClose, // slot 0: close
          &FdFile::opRead,  // slot 1: read
          nullptr,          // slot 2: never called
          &FdFile::opSeek,  // slot 3: seek
          &FdFile::opTell,  // slot 4: tell
          nullptr,          // slot 5: never called
          &FdFile::opOpen,  // slot 6: open
      },
      fd_(fd), dir_(std::move(dir)), size_(size) {
    // A regular file is read at positions kept here, from wherever the
    // descriptor stood when it was handed over.
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        off_t at = lseek(fd_, 0, SEEK_CUR);
        if (at >= 0) {
            positioned_ = true;
            pos_ = static_cast<uint64_t>(at);
        }
    }
}

FdFile *FdFile::open(const std::string &path, std::string *error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    uint64_t size = 0;
    // checkOpened() has closed fd when it fails, so nothing is left to release here.
    if (!checkOpened(fd, &size, error))
        return nullptr;
    return new FdFile(fd, directoryOf(path), size);
}

FdFile *FdFile::adopt(int fd, const std::string &dir) {
    struct stat st;
    uint64_t size = (fstat(fd, &st) == 0 && st.st_size > 0) ? static_cast<uint64_t>(st.st_size) : 0;
    return new FdFile(fd, dir, size);
}

void FdFile::close(FdFile *f) {
    if (f)
        f->ops_.close(f->handle());
}

int32_t FdFile::opClose(HostFile h) {
    FdFile *f = from(h);
    // The record is deleted even when ::close fails, so the handle is dead after either result and
    // -1 must not lead to a second close.
    int rc = ::close(f->fd_);
    delete f;
    return rc == 0 ? 0 : -1;
}

int32_t FdFile::opRead(HostFile h, void *dest, uint32_t wanted, uint32_t *count) {
    FdFile *f = from(h);
    auto *out = static_cast<unsigned char *>(dest);
    uint32_t got = 0;
    int32_t rc = f->positioned_ ? f->readAhead(out, wanted, &got) : f->readDirect(out, wanted, &got);
    if (rc != 0)
        return rc;
    *count = got;
    // Counts bytes handed over, not bytes fetched: a stretch read again from a window is counted
    // again.
    f->bytesRead_ += got;
    if (f->counter_)
        f->counter_->fetch_add(got, std::memory_order_relaxed);
    return 0;
}

int32_t FdFile::readDirect(unsigned char *out, uint32_t wanted, uint32_t *count) {
    uint32_t got = 0;
    // A pipe may hand over less than was asked, so the loop goes on until the request is met or
    // read returns 0.
    while (got < wanted) {
        ssize_t n = ::read(fd_, out + got, wanted - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (!osError_)
                osError_ = errno;
            return -1;
        }
        if (n == 0)
            break; // end of the file
        got += static_cast<uint32_t>(n);
    }
    *count = got;
    return 0;
}

int32_t FdFile::readAhead(unsigned char *out, uint32_t wanted, uint32_t *count) {
    uint32_t got = 0;
    while (got < wanted) {
        const Window *w = windowAtPosition();
        if (!w)
            return -1;
        if (w->len == 0)
            break; // end of the file
        const uint64_t into = pos_ - w->start;
        // A request may cross the end of a window and is then served in pieces: at pos_ 65000,
        // with a window of bytes 0 to 65535, a read of 2048 takes 536 bytes, and the next turn
        // uses a window holding 65536 for the other 1512. A window with bytes always holds pos_
        // here, so n is at least 1 and the loop moves on.
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(wanted - got, w->len - into));
        const size_t slot = static_cast<size_t>(w - windows_);
        std::memcpy(out + got, windowBytes_ + slot * kReadAhead + into, n);
        got += n;
        pos_ += n;
    }
    *count = got;
    return 0;
}

const FdFile::Window *FdFile::windowAtPosition() {
    Window *oldest = &windows_[0];
    for (Window &w : windows_) {
        // The start is compared first, because the unsigned difference would wrap for a window
        // further on in the file. An empty window matches no position.
        if (pos_ >= w.start && pos_ - w.start < w.len) {
            // A hit renews the window, so the one with the last ruler stays while those with text
            // already passed are refilled.
            w.lastUse = ++useClock_;
            return &w;
        }
        if (w.lastUse < oldest->lastUse)
            oldest = &w;
    }
    // Outside every window, or at the end of one that stopped short at the
    // end of the file (which may have grown since): ask the OS.
    if (!windowBytes_)
        windowBytes_ = new unsigned char[static_cast<size_t>(kWindows) * kReadAhead];
    unsigned char *bytes = windowBytes_ + static_cast<size_t>(oldest - windows_) * kReadAhead;
    oldest->start = pos_;
    // Emptied before the read, so that a failed fill leaves a window that matches nothing instead
    // of old bytes under a new start.
    oldest->len = 0;
    oldest->lastUse = ++useClock_;
    while (oldest->len < kReadAhead) {
        ssize_t n = ::pread(fd_, bytes + oldest->len, kReadAhead - oldest->len,
                            static_cast<off_t>(pos_ + oldest->len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (oldest->len > 0)
                break; // what came before the failure; the reader meets it there
            if (!osError_)
                osError_ = errno;
            return nullptr;
        }
        if (n == 0)
            break; // end of the file
        oldest->len += static_cast<uint32_t>(n);
    }
    return oldest;
}

int32_t FdFile::opSeek(HostFile h, uint16_t whence, int32_t offset) {
    FdFile *f = from(h);
    off_t base;
    switch (whence) {
    case 0:
        base = 0;
        break;
    case 1:
        base = f->positioned_ ? static_cast<off_t>(f->pos_) : lseek(f->fd_, 0, SEEK_CUR);
        break;
    case 2:
        base = static_cast<off_t>(f->size_);
        {
            struct stat st;
            // Asks for the size as it is now, since the file may have grown after it was opened;
            // size_ serves only when fstat fails.
            if (fstat(f->fd_, &st) == 0)
                base = st.st_size;
        }
        break;
    default:
        return -1; // no other origin is defined
    }
    if (base < 0)
        return -1;
    // From the start the offset is a position: unsigned, all 32 bits.
    off_t target = whence == 0 ? static_cast<off_t>(static_cast<uint32_t>(offset))
                               : base + static_cast<off_t>(offset);
    // On a file of 1000 bytes, whence 2 with offset -1 gives 999. With whence 0 the same offset
    // gives 4294967295, which is accepted although it lies past the end; a read there succeeds
    // with a count of 0.
    if (target < 0 || target > static_cast<off_t>(UINT32_MAX))
        return -1;
    if (f->positioned_) {
        f->pos_ = static_cast<uint64_t>(target); // the next read starts there
        return 0;
    }
    return lseek(f->fd_, target, SEEK_SET) == target ? 0 : -1;
}

int32_t FdFile::opTell(HostFile h, uint32_t *pos) {
    FdFile *f = from(h);
    off_t at = f->positioned_ ? static_cast<off_t>(f->pos_) : lseek(f->fd_, 0, SEEK_CUR);
    if (at < 0 || at > static_cast<off_t>(UINT32_MAX))
        return -1;
    *pos = static_cast<uint32_t>(at);
    return 0;
}

int32_t FdFile::opOpen(HostFile *out, int32_t code, const void *what, int32_t /*one*/) {
    if (!out || !what)
        return -1;
    int fd = -1;
    std::string dir;
    if (code == 1) {
        const char *name = static_cast<const char *>(what);
        if (!*name)
            return -1;
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
        dir = directoryOf(name);
    } else if (code == 9) {
        const auto *sibling = static_cast<const SiblingSpec *>(what);
        if (!sibling->parent || !isSafeSiblingName(sibling->name, sizeof sibling->name))
            return -1;
        const FdFile *parent = from(sibling->parent);
        int dirfd = ::open(parent->dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirfd < 0)
            return -1;
        fd = ::openat(dirfd, sibling->name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dirfd);
        // The sibling keeps the parent's directory, so its own siblings are looked up there as
        // well.
        dir = parent->dir_;
    } else {
        return -1; // no other way of naming a file is known to this host
    }
    if (fd < 0)
        return -1;
    uint64_t size = 0;
    // *out is set only on success. The caller then owns the new record, which is separate from the
    // parent's and needs its own close.
    if (!checkOpened(fd, &size, nullptr))
        return -1;
    *out = (new FdFile(fd, dir, size))->handle();
    return 0;
}

} // namespace dxhost
