// The host file as the module calls it: through the operations at the head
// of its record.
#include "dxdoc.h"
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using dxhost::FdFile;
using dxtest::TempDir;

namespace {

// The handle points at the record that holds the operations, and each operation takes the handle
// again as an argument.
HostFileRec &ops(HostFile f) { return *f; }

// Reads from the current position in pieces of up to 64 bytes and leaves the file at its end. A
// failed read also ends the loop, so an error looks like a short result.
std::string readAll(HostFile f) {
    char buf[64];
    uint32_t n = 0;
    std::string out;
    while (ops(f).read(f, buf, sizeof buf, &n) == 0 && n > 0)
        out.append(buf, n);
    return out;
}

HostFile openSibling(HostFile parent, const char *name, int32_t *rc) {
    SiblingSpec sibling{};
    sibling.parent = parent;
    // Copying one byte less than the field holds keeps the last zero from the initialiser, so the
    // name stays terminated even if it is cut.
    std::strncpy(sibling.name, name, sizeof sibling.name - 1);
    HostFile out = nullptr;
    *rc = ops(parent).open(&out, 9, &sibling, 1);
    return out;
}

} // namespace

TEST(HostFile, ReadSeekTell) {
    TempDir dir;
    std::string err;
    FdFile *f = FdFile::open(dir.file("a", "0123456789"), &err);
    ASSERT_NE(f, nullptr) << err;
    HostFile h = f->handle();
    EXPECT_EQ(f->size(), 10u);

    char buf[4];
    // A value no 4-byte read can give, so the check below fails unless read stores the count.
    uint32_t n = 99;
    ASSERT_EQ(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    uint32_t pos = 0;
    ASSERT_EQ(ops(h).tell(h, &pos), 0);
    EXPECT_EQ(pos, 4u);

    // Offset -3 from the end of 10 bytes is position 7, which leaves "789".
    EXPECT_EQ(ops(h).seek(h, 2, -3), 0); // from the end
    EXPECT_EQ(readAll(h), "789");
    EXPECT_EQ(ops(h).seek(h, 0, 1), 0); // from the start
    EXPECT_EQ(readAll(h), "123456789");
    ASSERT_EQ(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(n, 0u); // the end of the data is a read of no bytes

    EXPECT_NE(ops(h).seek(h, 2, -11), 0); // before the start
    EXPECT_NE(ops(h).seek(h, 7, 0), 0);   // no such origin
    // 4 + 3 + 9 bytes from the reads above; reads at the end add nothing, and the refused seeks
    // leave osError at 0.
    EXPECT_EQ(f->bytesRead(), 16u);
    EXPECT_EQ(f->osError(), 0);
    FdFile::close(f);
}

TEST(HostFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(FdFile::open(dir.path() + "/missing", &err), nullptr);
    EXPECT_EQ(err, "No such file or directory");
    // POSIX open accepts a directory for reading, so this refusal needs a check of its own after
    // the open.
    EXPECT_EQ(FdFile::open(dir.path(), &err), nullptr);
    EXPECT_EQ(err, "is a directory");
}

TEST(HostFile, ReadErrorIsRecordedAndReportedAsFailure) {
    TempDir dir;
    std::string path = dir.file("a", "data");
    int fd = ::open(path.c_str(), O_WRONLY); // reading it fails with EBADF
    ASSERT_GE(fd, 0);
    // The descriptor belongs to the FdFile from here on: the test closes f and not fd.
    FdFile *f = FdFile::adopt(fd, dir.path());
    HostFile h = f->handle();
    char buf[4];
    uint32_t n = 0;
    EXPECT_NE(ops(h).read(h, buf, 4, &n), 0);
    EXPECT_EQ(f->osError(), EBADF);
    FdFile::close(f);
}

TEST(HostFile, SiblingOpensOnlyInTheParentsDirectory) {
    TempDir dir;
    std::string err;
    FdFile *parent = FdFile::open(dir.file("doc.dx", "p"), &err);
    ASSERT_NE(parent, nullptr);
    dir.file("side.dat", "sibling");
    ::mkdir((dir.path() + "/sub").c_str(), 0777);
    dir.file("sub/inner", "x");
    ::symlink("/etc/passwd", (dir.path() + "/link").c_str());

    int32_t rc = -1;
    HostFile s = openSibling(parent->handle(), "side.dat", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(readAll(s), "sibling");
    ops(s).close(s);

    // Refused: empty names, any '/' or "..", directories, and a symbolic
    // link leading elsewhere.
    for (const char *bad : {"", "sub/inner", "../doc.dx", "..", "a..b", "/etc/passwd", "sub",
                            ".", "link", "missing"}) {
        HostFile none = nullptr;
        // "sub/inner" exists, so it is refused for its slash and not for being absent. "a..b"
        // shows that two dots are refused even inside a name, where they lead nowhere.
        none = openSibling(parent->handle(), bad, &rc);
        EXPECT_NE(rc, 0) << bad;
        EXPECT_EQ(none, nullptr) << bad;
    }
    FdFile::close(parent);
}

TEST(HostFile, OpenByNameAndUnknownCodes) {
    TempDir dir;
    std::string err;
    std::string other = dir.file("other", "by name");
    FdFile *parent = FdFile::open(dir.file("doc.dx", "p"), &err);
    HostFile out = nullptr;
    ASSERT_EQ(ops(parent->handle()).open(&out, 1, other.c_str(), 1), 0);
    EXPECT_EQ(readAll(out), "by name");
    ops(out).close(out);
    EXPECT_NE(ops(parent->handle()).open(&out, 1, "", 1), 0);
    // The same name opened with code 1 above, so it is the code that is refused here.
    EXPECT_NE(ops(parent->handle()).open(&out, 2, other.c_str(), 1), 0);
    FdFile::close(parent);
}

TEST(HostFile, SiblingNameRules) {
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // The array has no terminating zero, so the check must stop at the given size and refuse the
    // name.
    EXPECT_FALSE(dxhost::isSafeSiblingName(unterminated, sizeof unterminated));
    // The size is larger than the literal, so the scan must end at the terminating zero.
    EXPECT_TRUE(dxhost::isSafeSiblingName("letter.dx", 256));
    EXPECT_TRUE(dxhost::isSafeSiblingName(".hidden", 256));
}
