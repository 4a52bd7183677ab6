// The host file as the module calls it: through the operations at the head
// of its record.
#include "dxdoc.h"
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using dxhost::FdFile;
using dxtest::TempDir;

namespace {

HostFileRec &ops(HostFile f) { return *f; }

std::string read_all(HostFile f) {
    char buf[64];
    uint32_t n = 0;
    std::string out;
    while (ops(f).read(f, buf, sizeof buf, &n) == 0 && n > 0) out.append(buf, n);
    return out;
}

HostFile open_sibling(HostFile parent, const char *name, int32_t *rc) {
    SiblingSpec sibling{};
    sibling.parent = parent;
    std::strncpy(sibling.name, name, sizeof sibling.name - 1);
    HostFile out = nullptr;
    *rc = ops(parent).open(&out, 9, &sibling, 1);
    return out;
}

}  // namespace

TEST(HostFile, ReadSeekTell) {
    TempDir dir;
    std::string err;
    FdFile::Ptr f = FdFile::open(dir.file("a", "0123456789"), &err);
    ASSERT_NE(f, nullptr) << err;
    HostFile h = f->handle();
    EXPECT_EQ(f->size(), 10u);

    char buf[4];
    uint32_t n = 99;
    ASSERT_EQ(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    uint32_t pos = 0;
    ASSERT_EQ(ops(h).tell(h, &pos), 0);
    EXPECT_EQ(pos, 4u);

    EXPECT_EQ(ops(h).seek(h, 2, -3), 0);  // from the end
    EXPECT_EQ(read_all(h), "789");
    EXPECT_EQ(ops(h).seek(h, 0, 1), 0);  // from the start
    EXPECT_EQ(read_all(h), "123456789");
    ASSERT_EQ(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 0u);  // the end of the data is a read of no bytes

    EXPECT_NE(ops(h).seek(h, 2, -11), 0);  // before the start
    EXPECT_NE(ops(h).seek(h, 7, 0), 0);    // no such origin
    EXPECT_EQ(f->bytes_read(), 16u);
    EXPECT_EQ(f->os_error(), 0);
    f.reset();
}

TEST(HostFile, ReadsAndMovesAnywhereInAFileLargerThanItsReadAhead) {
    // The module's way of reading, and then moves at random: each read must
    // give the file's own bytes from the position tell reports.
    std::string content(4 * FdFile::kReadAhead + FdFile::kReadAhead / 2 + 37, '\0');
    uint32_t x = 99;
    for (char &c : content) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    TempDir dir;
    std::string err;
    FdFile::Ptr f = FdFile::open(dir.file("big", content), &err);
    ASSERT_NE(f, nullptr) << err;
    HostFile h = f->handle();
    std::vector<char> buf(3 * FdFile::kReadAhead);
    uint64_t delivered = 0;
    auto readAt = [&](uint32_t wanted) {
        uint32_t at = 0, n = 0;
        ASSERT_EQ(ops(h).tell(h, &at), 0);
        ASSERT_EQ(ops(h).read(h, buf.data(), wanted, &n), 0);
        const size_t expected =
            at < content.size() ? std::min<size_t>(wanted, content.size() - at) : 0;
        ASSERT_EQ(n, expected) << "at " << at;
        EXPECT_EQ(std::string(buf.data(), n),
                  content.substr(std::min<size_t>(at, content.size()), n))
            << "at " << at;
        uint32_t after = 0;
        ASSERT_EQ(ops(h).tell(h, &after), 0);
        EXPECT_EQ(after, at + n);
        delivered += n;
    };

    // Paragraph after paragraph, going back to a ruler near the start
    // before each.
    ASSERT_EQ(ops(h).seek(h, 0, 118), 0);
    for (uint32_t para = 118; para < content.size(); para += 1500) {
        ASSERT_EQ(ops(h).seek(h, 0, 122), 0);
        readAt(2048);
        ASSERT_EQ(ops(h).seek(h, 0, static_cast<int32_t>(para)), 0);
        readAt(2048);
    }
    // Moves from the start, from here and from the end, reads of every size
    // up to more than the read-ahead holds, and reads at and past the end.
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = x >> 8;
        const auto target = static_cast<int32_t>(r % (content.size() + 100));
        switch (r % 3) {
            case 0: ASSERT_EQ(ops(h).seek(h, 0, target), 0); break;
            case 1: {
                uint32_t at = 0;
                ASSERT_EQ(ops(h).tell(h, &at), 0);
                ASSERT_EQ(ops(h).seek(h, 1, target - static_cast<int32_t>(at)), 0);
                break;
            }
            default: ASSERT_EQ(ops(h).seek(h, 2, target - static_cast<int32_t>(content.size())), 0);
        }
        readAt(i % 50 == 0 ? static_cast<uint32_t>(buf.size()) : (r >> 4) % 5000);
    }
    EXPECT_EQ(f->bytes_read(), delivered);
    EXPECT_EQ(f->os_error(), 0);
    f.reset();
}

TEST(HostFile, AdoptedDescriptorIsReadFromWhereItStands) {
    TempDir dir;
    std::string path = dir.file("a", "0123456789");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 6, SEEK_SET), 6);
    FdFile::Ptr f = FdFile::adopt(dxhost::UniqueFd(fd), dir.path());
    HostFile h = f->handle();
    uint32_t pos = 0;
    ASSERT_EQ(ops(h).tell(h, &pos), 0);
    EXPECT_EQ(pos, 6u);
    EXPECT_EQ(read_all(h), "6789");
    f.reset();
}

TEST(HostFile, TheDocumentIsTheFileAsLargeAsItWasWhenOpened) {
    // Nothing past the size at the open is read: the module's reads at the
    // end cost no system call, and a file that grows meanwhile is taken at
    // its first size.
    TempDir dir;
    std::string err;
    std::string path = dir.file("a", "abc");
    FdFile::Ptr f = FdFile::open(path, &err);
    ASSERT_NE(f, nullptr) << err;
    HostFile h = f->handle();
    EXPECT_EQ(read_all(h), "abc");
    FILE *more = std::fopen(path.c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs("def", more);
    std::fclose(more);
    EXPECT_EQ(read_all(h), "");
    EXPECT_EQ(ops(h).seek(h, 2, -1), 0);  // from the end of the first size
    EXPECT_EQ(read_all(h), "c");
    f.reset();
}

TEST(HostFile, StreamsAreSpooledSoThatTheyCanMove) {
    // Small enough for memory, and larger than memory holds (a temporary
    // file then): either way every byte is there and the file can move.
    for (size_t size : {size_t{3000}, FdFile::kSpoolInMemory + 12345}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + (i * 7) % 26);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            size_t at = 0;
            while (at < content.size()) {
                ssize_t n = ::write(fds[1], content.data() + at, content.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::close(fds[1]);
        });
        std::string err;
        FdFile::Ptr f = FdFile::spool(dxhost::UniqueFd(fds[0]), ".", &err);
        writer.join();
        ASSERT_NE(f, nullptr) << err;
        EXPECT_TRUE(f->spooled());
        EXPECT_EQ(f->size(), size);
        HostFile h = f->handle();
        EXPECT_EQ(ops(h).seek(h, 0, 1000), 0);
        char buf[5];
        uint32_t n = 0;
        ASSERT_EQ(ops(h).read(h, buf, 5, &n), 0);
        EXPECT_EQ(std::string(buf, n), content.substr(1000, 5)) << size;
        EXPECT_EQ(ops(h).seek(h, 0, 0), 0);
        EXPECT_EQ(read_all(h), content) << size;
        uint8_t head[4];
        EXPECT_EQ(f->peek(1, head), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(head), 4), content.substr(1, 4));
        f.reset();
    }
}

TEST(HostFile, AFifoNeverHoldsTheOpen) {
    // No writer: the open returns at once and the stream is empty.
    TempDir dir;
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string err;
    FdFile::Ptr f = FdFile::open(fifo, &err);
    ASSERT_NE(f, nullptr) << err;
    EXPECT_EQ(f->size(), 0u);
    f.reset();
}

TEST(HostFile, PipeIsReadAsItComes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "through a pipe", 14), 14);
    ::close(fds[1]);
    FdFile::Ptr f = FdFile::adopt(dxhost::UniqueFd(fds[0]), ".");
    HostFile h = f->handle();
    uint32_t pos = 0;
    EXPECT_NE(ops(h).tell(h, &pos), 0);  // a pipe has no position
    EXPECT_NE(ops(h).seek(h, 0, 0), 0);
    EXPECT_EQ(read_all(h), "through a pipe");
    f.reset();
}

TEST(HostFile, RefusesWhatCannotBeRead) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(FdFile::open(dir.path() + "/missing", &err), nullptr);
    EXPECT_EQ(err, "No such file or directory");
    EXPECT_EQ(FdFile::open(dir.path(), &err), nullptr);
    EXPECT_EQ(err, std::strerror(EISDIR));
}

TEST(HostFile, ReadErrorIsRecordedAndReportedAsFailure) {
    TempDir dir;
    std::string path = dir.file("a", "data");
    int fd = ::open(path.c_str(), O_WRONLY);  // reading it fails with EBADF
    ASSERT_GE(fd, 0);
    FdFile::Ptr f = FdFile::adopt(dxhost::UniqueFd(fd), dir.path());
    HostFile h = f->handle();
    char buf[4];
    uint32_t n = 0;
    EXPECT_NE(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(f->os_error(), EBADF);
    f.reset();
}

TEST(HostFile, SiblingOpensOnlyInTheParentsDirectory) {
    TempDir dir;
    std::string err;
    FdFile::Ptr parent = FdFile::open(dir.file("doc.dx", "p"), &err);
    ASSERT_NE(parent, nullptr);
    dir.file("side.dat", "sibling");
    ::mkdir((dir.path() + "/sub").c_str(), 0777);
    dir.file("sub/inner", "x");
    ::symlink("/etc/passwd", (dir.path() + "/link").c_str());

    int32_t rc = -1;
    HostFile s = open_sibling(parent->handle(), "side.dat", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(read_all(s), "sibling");
    ops(s).close(s);

    // Refused: empty names, any '/' or "..", directories, and a symbolic
    // link leading elsewhere.
    ::mkfifo((dir.path() + "/fifo").c_str(), 0600);
    for (const char *bad : {"", "sub/inner", "../doc.dx", "..", "a..b", "/etc/passwd", "sub", ".",
                            "link", "missing", "fifo"}) {
        HostFile none = nullptr;
        none = open_sibling(parent->handle(), bad, &rc);
        EXPECT_NE(rc, 0) << bad;
        EXPECT_EQ(none, nullptr) << bad;
    }
    parent.reset();
}

TEST(HostFile, OpenByNameKeepsToTheDocumentsFolder) {
    TempDir dir;
    std::string err;
    dir.file("other", "by name");
    std::string outside = dir.file("outside", "not beside");
    ::mkdir((dir.path() + "/docs").c_str(), 0777);
    FdFile::Ptr parent = FdFile::open(dir.file("docs/doc.dx", "p"), &err);
    ASSERT_NE(parent, nullptr) << err;
    dir.file("docs/side", "beside");
    ::symlink("../outside", (dir.path() + "/docs/link").c_str());
    ::mkfifo((dir.path() + "/docs/fifo").c_str(), 0600);
    HostFile out = nullptr;
    HostFile h = parent->handle();

    // No document being decoded on this thread: code 1 has no folder.
    EXPECT_NE(ops(h).open(&out, 1, "side", 1), 0);
    {
        FdFile::ParentScope scope(parent.get());
        ASSERT_EQ(ops(h).open(&out, 1, "side", 1), 0);
        EXPECT_EQ(read_all(out), "beside");
        ops(out).close(out);
        // The rules of code 9: no absolute names, no "..", no links, only
        // regular files (a FIFO is refused without waiting for a writer).
        for (const char *bad :
             {"", outside.c_str(), "../other", "..", "link", "fifo", "missing", "/etc/passwd"}) {
            out = nullptr;
            EXPECT_NE(ops(h).open(&out, 1, bad, 1), 0) << bad;
            EXPECT_EQ(out, nullptr) << bad;
        }
        EXPECT_NE(ops(h).open(&out, 2, "side", 1), 0);  // no such code
    }
    EXPECT_NE(ops(h).open(&out, 1, "side", 1), 0);  // the scope has ended
    parent.reset();
}

TEST(HostFile, SiblingNameRules) {
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(dxhost::is_safe_sibling_name(unterminated, sizeof unterminated));
    EXPECT_TRUE(dxhost::is_safe_sibling_name("letter.dx", 256));
    EXPECT_TRUE(dxhost::is_safe_sibling_name(".hidden", 256));
}
