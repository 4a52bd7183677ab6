/*
 * Gathers stream output in one block and passes it to a descriptor with write(2). Small pieces are
 * copied into the block; when it has no room left, or on a flush, flush_all hands its contents to
 * write_out, which goes on after short writes and keeps the first errno. From then on write_out
 * refuses everything, so the stream above sees each later flush fail.
 */
#include "host/fd_stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dxhost {

FdStreamBuf::FdStreamBuf(int fd) : fd_(fd), block_(new char[kBlock]) {
    setp(block_.get(), block_.get() + kBlock);
}

bool FdStreamBuf::write_out(const char *p, size_t n) {
    while (n && !error_) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            break;
        }
        p += w;
        n -= static_cast<size_t>(w);
        written_ += static_cast<size_t>(w);
    }
    return !error_;
}

bool FdStreamBuf::flush_all() {
    const size_t held = static_cast<size_t>(pptr() - pbase());
    bool ok = write_out(pbase(), held);
    // The block is emptied even when the write failed: the held bytes are dropped, and the room is
    // there again for overflow and xsputn.
    setp(block_.get(), block_.get() + kBlock);
    return ok;
}

FdStreamBuf::int_type FdStreamBuf::overflow(int_type c) {
    if (!flush_all()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize FdStreamBuf::xsputn(const char *s, std::streamsize n) {
    const auto len = static_cast<size_t>(n);
    const auto room = static_cast<size_t>(epptr() - pptr());
    if (len <= room) {
        std::memcpy(pptr(), s, len);
        pbump(static_cast<int>(len));
        return n;
    }
    // Larger than what is left: what is held goes first, then the new
    // bytes straight from the caller when they would fill a block anyway.
    if (!flush_all()) return 0;
    if (len >= kBlock) return write_out(s, len) ? n : 0;
    std::memcpy(pptr(), s, len);
    pbump(static_cast<int>(len));
    return n;
}

int FdStreamBuf::sync() { return flush_all() ? 0 : -1; }

}  // namespace dxhost
