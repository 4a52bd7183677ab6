// The stream that writers write into: what goes in comes out whole and in
// order, in blocks as it is made, and a failed write is kept.
#include "host/fd_stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace {

std::string drain(int fd) {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

}  // namespace

TEST(FdStream, EverythingInOrderAndOutAsItIsMade) {
    FILE *tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    const int fd = fileno(tmp);
    std::string expected;
    {
        dxhost::FdStream s(fd);
        // Single characters, short writes and writes larger than a block.
        for (size_t n : {size_t{1}, size_t{7}, dxhost::FdStreamBuf::kBlock - 3, size_t{1},
                         3 * dxhost::FdStreamBuf::kBlock + 5, size_t{2}}) {
            std::string piece(n, static_cast<char>('a' + expected.size() % 26));
            s.stream() << piece;
            s.stream().put('|');
            expected += piece + "|";
        }
        // More than a block has been made: most of it is out already.
        EXPECT_GT(lseek(fd, 0, SEEK_CUR),
                  static_cast<off_t>(expected.size() - dxhost::FdStreamBuf::kBlock));
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(s.error(), 0);
    }
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(drain(fd), expected);
    std::fclose(tmp);
}

TEST(FdStream, AFailedWriteIsKeptAndNothingMoreIsWritten) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads
    auto old = std::signal(SIGPIPE, SIG_IGN);
    dxhost::FdStream s(fds[1]);
    s.stream() << std::string(2 * dxhost::FdStreamBuf::kBlock, 'x');
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.error(), EPIPE);
    EXPECT_FALSE(s.stream().good());
    std::signal(SIGPIPE, old);
    ::close(fds[1]);
}
