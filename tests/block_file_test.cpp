// The thin operations on host block files, and opening a file beside
// another as a stream.
#include <gtest/gtest.h>

#include <cstring>

#include "support/mem_file.h"

using namespace dxt;

namespace {

// The count is 16 bits wide, so 65535 is the largest read possible. The buffer has 16 spare zero
// bytes to show a write past the requested length.
TEST(BlockRead, PassesTheCountThrough) {
    MemFile f(Bytes(70000, 0x42));
    std::vector<uint8_t> buf(65535 + 16, 0);
    uint16_t count = 1;
    EXPECT_EQ(VwBlockRead(f.handle(), buf.data(), 65535, &count), 0);
    EXPECT_EQ(count, 65535);
    EXPECT_EQ(f.log, Lines{"read(65535)=65535"});
    EXPECT_EQ(buf[65534], 0x42);
    EXPECT_EQ(buf[65535], 0);

    // Only 70000 - 65535 = 4465 bytes are left. A short read still returns 0, and so does the read
    // at the end, where only the count of 0 tells the caller.
    EXPECT_EQ(VwBlockRead(f.handle(), buf.data(), 10000, &count), 0);
    EXPECT_EQ(count, 70000 - 65535);
    EXPECT_EQ(VwBlockRead(f.handle(), buf.data(), 10, &count), 0);
    EXPECT_EQ(count, 0) << "the end of the file";
}

// Whatever the host's code, negative or positive, the caller sees -1. The count starts at 77 so
// that leaving it untouched would fail the test.
TEST(BlockRead, HostFailureIsMinusOne) {
    for (int32_t code : {-1, 1, 5}) {
        MemFile f(Bytes(100, 1));
        f.failCode = code;
        f.fail_at(HostOp::Read, 1);
        uint8_t buf[16];
        uint16_t count = 77;
        EXPECT_EQ(VwBlockRead(f.handle(), buf, sizeof buf, &count), -1) << code;
        EXPECT_EQ(count, 0) << "no bytes are counted for a failed read";
    }
}

// The log shows whence first, then the offset. Seeking by -10 from the end of 100 bytes lands on
// 90, so a negative offset must keep its sign.
TEST(BlockSeek, PassesWhenceBeforeTheOffset) {
    MemFile f(Bytes(100, 1));
    EXPECT_EQ(VwBlockSeek(f.handle(), 40, 0), 0);
    EXPECT_EQ(f.pos, 40u);
    EXPECT_EQ(VwBlockSeek(f.handle(), -10, 2), 0);
    EXPECT_EQ(f.pos, 90u);
    EXPECT_EQ(f.log, (Lines{"seek(0,40)", "seek(2,-10)"}));
    f.failCode = 3;
    f.fail_at(HostOp::Seek, 1);
    EXPECT_EQ(VwBlockSeek(f.handle(), 5, 0), -1);
}

// 0x12345 does not fit in 16 bits, so a position cut to a word would be noticed. A host failure
// gives all ones.
TEST(BlockTell, ReportsTheHostPosition) {
    MemFile f(Bytes(100, 1));
    f.pos = 0x12345;
    EXPECT_EQ(VwBlockTell(f.handle()), 0x12345u);
    f.fail_at(HostOp::Tell, 1);
    EXPECT_EQ(VwBlockTell(f.handle()), 0xFFFFFFFFu);
}

// The log proves that the second close reached the host and failed there, though the caller still
// gets 0.
TEST(BlockClose, ClosesAndIgnoresTheResult) {
    MemFile f;
    EXPECT_EQ(VwBlockClose(f.handle()), 0);
    f.fail_at(HostOp::Close, 1);
    EXPECT_EQ(VwBlockClose(f.handle()), 0);
    EXPECT_EQ(f.log, (Lines{"close()", "close()=FAIL"}));
}

// The empty name is registered both ways, so any request to the host would succeed; the failure
// and the empty log show that none was made.
TEST(BlockOpen, EmptyNameAsksNothing) {
    MemDir dir;
    MemFile parent, any;
    dir.by_name("", &any);
    dir.by_base_name("", &any);
    EXPECT_EQ(VwBlockOpen(parent.handle(), "", 1), VW_BAD_HOSTFILE);
    EXPECT_EQ(dir.log, Lines{});
}

// The base name leads to the parent's handle, so a wrong fallback would return a different handle
// as well as a second log line.
TEST(BlockOpen, OpensByTheNameAsGiven) {
    MemDir dir;
    MemFile parent, sibling;
    dir.by_name("docs/b.dx", &sibling);
    dir.by_base_name("b.dx", &parent);  // must not be reached
    EXPECT_EQ(VwBlockOpen(parent.handle(), "docs/b.dx", 0), sibling.handle());
    EXPECT_EQ(dir.log, Lines{"open(1,\"docs/b.dx\")"});
}

// A name as the caller passes it, and the base name the second request must carry.
struct BaseCase {
    const char *name;
    const char *base;
};

// googletest finds this by argument-dependent lookup and uses it to show a case in its messages.
void PrintTo(const BaseCase &c, std::ostream *os) {
    *os << '"' << c.name << "\" -> \"" << c.base << '"';
}

class BlockOpenBaseName : public ::testing::TestWithParam<BaseCase> {};

// Only the base name is registered, so the open by the full name fails first. The log expects 1
// and then 9 as the request numbers, and the caller's 7 appears in neither.
TEST_P(BlockOpenBaseName, RetriesBesideTheParentWithTheBaseName) {
    MemDir dir;
    MemFile parent, sibling;
    dir.by_base_name(GetParam().base, &sibling);
    EXPECT_EQ(VwBlockOpen(parent.handle(), GetParam().name, 7), sibling.handle());
    EXPECT_EQ(dir.log, (Lines{"open(1,\"" + std::string(GetParam().name) + "\")",
                              "open(9,\"" + std::string(GetParam().base) + "\")"}));
    EXPECT_EQ(dir.lastParent, parent.handle());
}

// Slash, backslash and colon all separate, and the last of them wins: "a/b\c:d.dx" gives "d.dx". A
// name ending in a separator has an empty base, which is still asked for, unlike a name that is
// empty from the start.
INSTANTIATE_TEST_SUITE_P(Names, BlockOpenBaseName,
                         ::testing::Values(BaseCase{"d/f", "f"}, BaseCase{"f", "f"},
                                           BaseCase{"a:b", "b"}, BaseCase{"c:\\d\\f", "f"},
                                           BaseCase{"d/", ""}, BaseCase{"/f", "f"},
                                           BaseCase{":", ""}, BaseCase{"a/b\\c:d.dx", "d.dx"},
                                           BaseCase{"a:b/c\\", ""}, BaseCase{"x\\y/z", "z"}));

TEST(BlockOpen, FailsWhenBothOpensFail) {
    MemDir dir;
    MemFile parent;
    EXPECT_EQ(VwBlockOpen(parent.handle(), "x/y", 1), VW_BAD_HOSTFILE);
    EXPECT_EQ(dir.log, (Lines{"open(1,\"x/y\")", "open(9,\"y\")"}));
}

// The longest base name that is still found; the next test takes one character more.
TEST(BlockOpen, BaseNameOf255Characters) {
    MemDir dir;
    MemFile parent, sibling;
    std::string base(255, 'n');
    dir.by_base_name(base, &sibling);
    EXPECT_EQ(VwBlockOpen(parent.handle(), ("dir/" + base).c_str(), 1), sibling.handle());
}

// Both the full 256 characters and their first 255 are registered, so opening under a silently
// shortened name would succeed and fail the test.
TEST(BlockOpen, BaseNameTooLongForTheSiblingRecord) {
    MemDir dir;
    MemFile parent, sibling;
    std::string base(256, 'n');
    dir.by_base_name(base, &sibling);
    dir.by_base_name(base.substr(0, 255), &sibling);
    EXPECT_EQ(VwBlockOpen(parent.handle(), ("dir/" + base).c_str(), 1), VW_BAD_HOSTFILE);
    for (const std::string &l : dir.log) EXPECT_EQ(l.find("unterminated"), std::string::npos) << l;
}

TEST(CharBlockOpen, OpensAStreamBesideTheStreamsFile) {
    MemDir dir;
    MemFile parent(Bytes(50, 'p'));
    MemFile sibling(bytes("sibling bytes"));
    // The host file starts away from 0, so the checks below pass only if opening the stream also
    // brings the file back to its start.
    sibling.pos = 5;
    dir.by_base_name("s.dx", &sibling);
    VwCharStream *main = VwBlockToChar(parent.handle());
    ASSERT_NE(main, nullptr);

    VwCharStream *side = VwCharBlockOpen(main, "far/away/s.dx", 3);
    ASSERT_NE(side, VW_BAD_STREAM);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(dir.lastParent, parent.handle());
    EXPECT_EQ(VwCharTell(side), 0u);
    EXPECT_EQ(vxgetc(side), 's') << "the new stream reads its file from the start";
    // Reading from the new stream has not moved the first one, which still gives its own first
    // byte.
    EXPECT_EQ(vxgetc(main), 'p');

    // Closing the side stream closes its host file too, but the parent's file must stay open, as
    // the first stream still uses it.
    EXPECT_EQ(VwCharBlockClose(side), 0);
    EXPECT_EQ(sibling.log.back(), "close()");
    for (const std::string &op : parent.log) EXPECT_EQ(op.find("close"), std::string::npos);
    VwCharToBlock(main);
}

// A name that is not found and an empty name both end in VW_BAD_STREAM, the stream counterpart of
// VW_BAD_HOSTFILE.
TEST(CharBlockOpen, FailsWhenTheFileCannotBeOpened) {
    MemDir dir;
    MemFile parent;
    VwCharStream *main = VwBlockToChar(parent.handle());
    EXPECT_EQ(VwCharBlockOpen(main, "missing", 1), VW_BAD_STREAM);
    EXPECT_EQ(VwCharBlockOpen(main, "", 1), VW_BAD_STREAM);
    VwCharToBlock(main);
}

}  // namespace
