// A file descriptor with one owner: closed when its owner goes, handed on
// by moving.  Every descriptor the hosts open lives in one of these.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dxhost {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up to a new owner (or -1 when there is none).
    int release() { return std::exchange(fd_, -1); }
    // Closes what it holds (a failure to close is not reported) and takes
    // `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes now, for a caller that must know whether the close went well
    // (a file written): 0, or the errno of the failed close.
    int close() {
        if (fd_ < 0) return 0;
        const int rc = ::close(std::exchange(fd_, -1));
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_ = -1;
};

}  // namespace dxhost
