// An ostream that writes to a file descriptor in blocks as the output is
// made: what a writer produces goes out after at most kBlock bytes, so a
// conversion holds the same small amount whatever the document's size.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>

namespace dxhost {

class FdStreamBuf : public std::streambuf {
  public:
    static constexpr size_t kBlock = 64 * 1024;

    // Writes to `fd`, which stays open (the owner closes it).
    explicit FdStreamBuf(int fd);
    FdStreamBuf(const FdStreamBuf &) = delete;
    FdStreamBuf &operator=(const FdStreamBuf &) = delete;

    // Writes out what is held; false when a write has failed.
    bool flush_all();
    // The errno of the first failed write, 0 when none failed.  After a
    // failure nothing more is written.
    int error() const { return error_; }
    // Bytes written to the descriptor so far.
    size_t written() const { return written_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

  private:
    bool write_out(const char *p, size_t n);

    int fd_;
    int error_ = 0;
    size_t written_ = 0;
    std::unique_ptr<char[]> block_;  // kBlock bytes, not cleared: only what is written is touched
};

// The buffer and a stream over it, as one object.
class FdStream {
  public:
    explicit FdStream(int fd) : buf_(fd), stream_(&buf_) {}
    std::ostream &stream() { return stream_; }
    bool flush() { return buf_.flush_all(); }
    int error() const { return buf_.error(); }

  private:
    FdStreamBuf buf_;
    std::ostream stream_;
};

}  // namespace dxhost
