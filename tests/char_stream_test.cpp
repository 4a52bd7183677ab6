// The buffered character stream over a host block file: reads, steps back,
// moves and positions, and exactly which host calls each of them makes.
#include <gtest/gtest.h>

#include <random>

#include "support/mem_file.h"

using namespace dxt;

namespace {

// Byte i is the low byte of i * 31 + 7, xored with i / 256. The product alone would repeat every
// 256 bytes; the xor tells the pages apart. Byte 0 is 7 and byte 2048 is 7 ^ 8 = 15, so a stream
// that hands out the wrong buffer is caught.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31 + 7) ^ (i >> 8));
    return b;
}

// A stream over a MemFile, released at the end of the test.
struct Stream {
    // chunk caps what the host gives per read, whatever the stream asks for. The default leaves
    // the reads uncapped.
    explicit Stream(Bytes data, uint32_t chunk = UINT32_MAX) : file(std::move(data)) {
        file.maxChunk = chunk;
        s = VwBlockToChar(file.handle());
    }
    // Members are destroyed after this body has run, so the file is still alive while the stream
    // lets go of it.
    ~Stream() {
        if (s != nullptr) VwCharToBlock(s);
    }
    // Reads n bytes and checks them against the file from `from`.
    void expect_bytes(uint32_t from, uint32_t n) {
        // Nothing is moved here: the stream must already stand at `from`, and from + n must not
        // pass the end of the data. A failed ASSERT leaves only this helper, and the test goes on.
        for (uint32_t i = from; i < from + n; ++i)
            ASSERT_EQ(vxgetc(s), file.data[i]) << "byte " << i;
    }
    MemFile file;
    VwCharStream *s;
};

TEST(CharStream, NewStreamStartsAtZeroWhereverTheFileStands) {
    Stream st(pattern(1000));
    // The host is moved after the stream was made, so only the first refill can find out that it
    // stands at 500 and not at 0.
    st.file.pos = 500;
    ASSERT_NE(st.s, nullptr);
    EXPECT_EQ(VwCharTell(st.s), 0u);
    EXPECT_EQ(st.file.log, Lines{}) << "making a stream asks nothing of the host";
    EXPECT_EQ(vxgetc(st.s), st.file.data[0]);
    EXPECT_EQ(st.file.log, (Lines{"tell()=500", "seek(0,0)", "read(2048)=1000"}));
    EXPECT_EQ(VwCharTell(st.s), 1u);
}

TEST(CharStream, RefillMovesTheHostOnlyWhenItStandsElsewhere) {
    Stream st(pattern(1000));
    EXPECT_EQ(vxgetc(st.s), st.file.data[0]);
    EXPECT_EQ(st.file.log, (Lines{"tell()=0", "read(2048)=1000"}));
}

TEST(CharStream, FileOfExactlyOneBuffer) {
    Stream st(pattern(2048));
    st.expect_bytes(0, 2048);
    EXPECT_EQ(st.file.count(HostOp::Read), 1u);
    EXPECT_EQ(vxgetc(st.s), -1);
    // A full buffer says nothing about the end. It takes a second host read, which gives no bytes,
    // to find it.
    EXPECT_EQ(st.file.count(HostOp::Read), 2u);
    EXPECT_EQ(VwCharTell(st.s), 2049u) << "a read at the end counts a position";
    EXPECT_EQ(vxgetc(st.s), -1);
    EXPECT_EQ(VwCharTell(st.s), 2050u);

    // One back from 2050 is 2049, past the end: still the end.
    EXPECT_EQ(VwCharSeek(st.s, -1, 1), 0);
    EXPECT_EQ(VwCharTell(st.s), 2049u);
    EXPECT_EQ(vxgetc(st.s), -1);
}

TEST(CharStream, BackOneFromTheFirstEndReadLandsOnTheEnd) {
    Stream st(pattern(2048));
    st.expect_bytes(0, 2048);
    EXPECT_EQ(vxgetc(st.s), -1);
    // The end read counted, so the position was 2049 and one back is 2048, exactly the size of the
    // file.
    EXPECT_EQ(VwCharSeek(st.s, -1, 1), 0);
    EXPECT_EQ(VwCharTell(st.s), 2048u);
    EXPECT_EQ(vxgetc(st.s), -1);
}

TEST(CharStream, StepBackAtTheEdgesOfABuffer) {
    Stream st(pattern(3000));
    st.expect_bytes(0, 2047);
    // The last byte of the first buffer.
    EXPECT_EQ(vxgetc(st.s), st.file.data[2047]);
    vxungetc(st.s);
    EXPECT_EQ(VwCharTell(st.s), 2047u);
    EXPECT_EQ(vxgetc(st.s), st.file.data[2047]);
    EXPECT_EQ(st.file.count(HostOp::Read), 1u);
    // The first byte after the refill.
    EXPECT_EQ(vxgetc(st.s), st.file.data[2048]);
    EXPECT_EQ(st.file.count(HostOp::Read), 2u);
    // The refill put byte 2048 at the front of the buffer. Stepping back over it must not need the
    // previous buffer, so the count of host reads stays at 2.
    vxungetc(st.s);
    EXPECT_EQ(VwCharTell(st.s), 2048u);
    EXPECT_EQ(vxgetc(st.s), st.file.data[2048]);
    EXPECT_EQ(st.file.count(HostOp::Read), 2u);
    st.expect_bytes(2049, 951);
}

TEST(CharStream, StepBackAfterTheEnd) {
    Stream st(pattern(10));
    st.expect_bytes(0, 10);
    EXPECT_EQ(vxgetc(st.s), -1);
    EXPECT_EQ(VwCharTell(st.s), 11u);
    vxungetc(st.s);
    EXPECT_EQ(VwCharTell(st.s), 10u);
    // The count is taken just before the read because the stream does not remember the end: each
    // read there is a new request, and a file that has grown could be read on.
    size_t reads = st.file.count(HostOp::Read);
    EXPECT_EQ(vxgetc(st.s), -1);
    EXPECT_EQ(st.file.count(HostOp::Read), reads + 1) << "the host is asked again";
    EXPECT_EQ(VwCharTell(st.s), 11u);
}

TEST(CharStream, ReadsAtTheEndKeepGivingMinusOne) {
    // Far more end reads than a 16-bit count can hold.
    Stream st(pattern(10));
    st.expect_bytes(0, 10);
    for (int i = 0; i < 70000; ++i) ASSERT_EQ(vxgetc(st.s), -1) << "end read " << i;
}

TEST(CharStream, MoveToTheByteAfterTheBufferAsksTheHost) {
    Stream st(pattern(3000));
    EXPECT_EQ(vxgetc(st.s), st.file.data[0]);
    st.file.clear_log();
    // The buffer holds bytes 0 to 2047, so 2048 is already outside it. The seek is sent although
    // the host stands at 2048 after the first refill; the refill that follows then finds it in
    // place and sends no second one.
    EXPECT_EQ(VwCharSeek(st.s, 2048, 0), 0);
    EXPECT_EQ(st.file.log, Lines{"seek(0,2048)"});
    EXPECT_EQ(VwCharTell(st.s), 2048u);
    EXPECT_EQ(vxgetc(st.s), st.file.data[2048]);
    EXPECT_EQ(st.file.log, (Lines{"seek(0,2048)", "tell()=2048", "read(2048)=952"}));
}

TEST(CharStream, MovesInsideTheBufferAskNothing) {
    Stream st(pattern(3000));
    st.expect_bytes(0, 100);
    st.file.clear_log();
    EXPECT_EQ(VwCharSeek(st.s, 10, 0), 0);  // behind the cursor
    EXPECT_EQ(VwCharTell(st.s), 10u);
    st.expect_bytes(10, 5);
    // Five bytes were read from 10, so the position is 15 and the move leads to 10 again.
    EXPECT_EQ(VwCharSeek(st.s, -5, 1), 0);  // back from the current position
    st.expect_bytes(10, 5);
    EXPECT_EQ(VwCharSeek(st.s, 0, 0), 0);  // the buffer's first byte
    st.expect_bytes(0, 3);
    EXPECT_EQ(VwCharSeek(st.s, 2047, 0), 0);  // its last byte
    st.expect_bytes(2047, 1);
    EXPECT_EQ(st.file.log, Lines{});
    st.expect_bytes(2048, 10);  // on into the next buffer
    // The moves inside the buffer left the host at 2048, where the first refill ended, so this
    // refill needs no seek.
    EXPECT_EQ(st.file.log, (Lines{"tell()=2048", "read(2048)=952"}));
}

TEST(CharStream, MoveBackOutOfTheBuffer) {
    Stream st(pattern(5000));
    st.expect_bytes(0, 2100);
    st.file.clear_log();
    // 2100 - 200 = 1900 lies before the second buffer, which starts at 2048. The host gets the
    // absolute position, not the relative offset.
    EXPECT_EQ(VwCharSeek(st.s, -200, 1), 0);
    EXPECT_EQ(VwCharTell(st.s), 1900u);
    EXPECT_EQ(st.file.log, Lines{"seek(0,1900)"});
    st.expect_bytes(1900, 300);
}

TEST(CharStream, MoveFromTheEndToTheEnd) {
    Stream st(pattern(1000));
    EXPECT_EQ(VwCharSeek(st.s, 0, 2), 0);
    EXPECT_EQ(VwCharTell(st.s), 1000u);
    EXPECT_EQ(vxgetc(st.s), -1);
}

TEST(CharStream, MoveFromTheEndIntoTheBuffer) {
    Stream st(pattern(1000));
    EXPECT_EQ(vxgetc(st.s), st.file.data[0]);
    st.file.clear_log();
    // The stream does not know the size of the file, so it lets the host move and asks where that
    // led. 990 is inside the buffered 0 to 999, so the buffer is kept.
    EXPECT_EQ(VwCharSeek(st.s, -10, 2), 0);
    EXPECT_EQ(VwCharTell(st.s), 990u);
    EXPECT_EQ(st.file.log, (Lines{"seek(2,-10)", "tell()=990"}));
    EXPECT_EQ(st.file.pos, 990u) << "the host is left where it was moved";
    st.file.clear_log();
    st.expect_bytes(990, 10);
    EXPECT_EQ(st.file.log, Lines{}) << "served from the buffer";
    EXPECT_EQ(vxgetc(st.s), -1) << "bytes 990 to 999 are not delivered twice";
    // The buffer ends at 1000 but the host still stands at 990. The refill compares the two and
    // seeks; without that it would read the last ten bytes again.
    EXPECT_EQ(st.file.log, (Lines{"tell()=990", "seek(0,1000)", "read(2048)=0"}));
}

// Only 1 and 2 have a meaning of their own; the values below, negative ones and the 16-bit limits
// included, must act like 0.
class CharStreamWhence : public ::testing::TestWithParam<int16_t> {};

TEST_P(CharStreamWhence, AnyOtherWhenceMovesFromTheStart) {
    Stream st(pattern(3000));
    st.expect_bytes(0, 2500);
    // From 2500 in a file of 3000, whence 1 would lead to 4000 and whence 2 to 4500, so 1500 can
    // only come from a move from the start.
    EXPECT_EQ(VwCharSeek(st.s, 1500, GetParam()), 0);
    EXPECT_EQ(VwCharTell(st.s), 1500u);
    st.expect_bytes(1500, 10);
}

INSTANTIATE_TEST_SUITE_P(Values, CharStreamWhence,
                         ::testing::Values<int16_t>(0, 3, -1, 7, -32768, 32767));

TEST(CharStream, FailedMoveFromTheEndLeavesTheStreamAlone) {
    for (HostOp failing : {HostOp::Seek, HostOp::Tell}) {
        Stream st(pattern(3000));
        st.expect_bytes(0, 100);
        // The count of fail_at starts here, so the next call of that kind fails. When it is the
        // tell, the host has already moved to 2990, and the refill at 2048 has to bring it back.
        st.file.fail_at(failing, 1);
        EXPECT_EQ(VwCharSeek(st.s, -10, 2), -1);
        EXPECT_EQ(VwCharTell(st.s), 100u);
        st.expect_bytes(100, 1948);
        st.expect_bytes(2048, 952);
        EXPECT_EQ(vxgetc(st.s), -1);
    }
}

TEST(CharStream, FailedHostMoveStillMovesTheStream) {
    Stream st(pattern(5000));
    st.expect_bytes(0, 10);
    st.file.fail_at(HostOp::Seek, 1);
    // Unlike a failed move from the end, this one returns -1 and still takes the new position. The
    // host stays at 2048, and the next refill tries the seek again.
    EXPECT_EQ(VwCharSeek(st.s, 2500, 0), -1);
    EXPECT_EQ(VwCharTell(st.s), 2500u);
    st.file.clear_log();
    EXPECT_EQ(vxgetc(st.s), st.file.data[2500]);
    EXPECT_EQ(st.file.log, (Lines{"tell()=2048", "seek(0,2500)", "read(2048)=2048"}));
}

TEST(CharStream, FailedRefillTellDoesNotStopTheRead) {
    // A host that cannot say where it stands is moved and read all the same.
    Stream st(pattern(3000));
    st.file.fail_at(HostOp::Tell, 1);
    EXPECT_EQ(vxgetc(st.s), st.file.data[0]);
    EXPECT_EQ(st.file.log, (Lines{"tell()=FAIL", "seek(0,0)", "read(2048)=2048"}));
}

TEST(CharStream, RefillNeverServesBytesFromAnotherPlace) {
    // The host says it stands at 100 and fails to move to 0: its bytes are
    // not handed out as the bytes at 0.  The read counts as one at the end of
    // data, and the next read asks the host to move again.
    Stream moved(pattern(3000));
    moved.file.pos = 100;
    moved.file.fail_at(HostOp::Seek, 1);
    EXPECT_EQ(vxgetc(moved.s), -1);
    EXPECT_EQ(moved.file.log, (Lines{"tell()=100", "seek(0,0)=FAIL"}));
    EXPECT_EQ(VwCharTell(moved.s), 1u);
    moved.file.clear_log();
    // The failed read raised the position to 1 but not the place the next refill reads from, so
    // byte 0 is still delivered.
    EXPECT_EQ(vxgetc(moved.s), moved.file.data[0]);
    EXPECT_EQ(moved.file.log, (Lines{"tell()=100", "seek(0,0)", "read(2048)=2048"}));
    moved.expect_bytes(1, 2047);
}

TEST(CharStream, FailedHostReadIsTheEndOfData) {
    Stream st(pattern(3000));
    st.expect_bytes(0, 2048);
    st.file.fail_at(HostOp::Read, 1);
    EXPECT_EQ(vxgetc(st.s), -1);
    EXPECT_EQ(VwCharTell(st.s), 2049u);
    // A passing failure loses no byte: the next read asks the host again.
    EXPECT_EQ(vxgetc(st.s), st.file.data[2048]);
    st.expect_bytes(2049, 951);

    Stream dead(pattern(3000));
    // The first read from here on succeeds; the second and all later ones fail.
    dead.file.fail_at(HostOp::Read, 2, true);
    dead.expect_bytes(0, 2048);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(vxgetc(dead.s), -1);
}

TEST(CharStream, ShortHostReads) {
    for (uint32_t chunk : {1u, 7u, 2047u}) {
        Stream st(pattern(5000), chunk);
        for (uint32_t i = 0; i < 5000; ++i) {
            ASSERT_EQ(vxgetc(st.s), st.file.data[i]) << "chunk " << chunk << " byte " << i;
            ASSERT_EQ(VwCharTell(st.s), i + 1);
        }
        EXPECT_EQ(vxgetc(st.s), -1);
        // The division rounds up, and one more read finds the end. For a chunk of 7 that is 715 +
        // 1 = 716 reads, for 2047 it is 3 + 1 = 4.
        EXPECT_EQ(st.file.count(HostOp::Read), (5000 + chunk - 1) / chunk + 1);
        EXPECT_EQ(st.file.count(HostOp::Seek), 0u)
            << "the host always stands where the stream needs it";
        for (const std::string &op : st.file.log) {
            if (op.rfind("read(", 0) == 0) {
                // A short answer does not change the request: the stream asks for a whole buffer
                // each time.
                ASSERT_EQ(op.rfind("read(2048)=", 0), 0u) << op;
            }
        }
    }
}

TEST(CharStream, UnbindingHandsBackTheFileAsItStands) {
    auto *file = new MemFile(pattern(3000));
    VwCharStream *s = VwBlockToChar(file->handle());
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 10; ++i) vxgetc(s);
    file->clear_log();
    EXPECT_EQ(VwCharToBlock(s), file->handle());
    EXPECT_EQ(file->log, Lines{});
    // Ten bytes were taken, but the host stands where the refill left it. Whoever goes on with the
    // file must seek first, as unbinding does not move it back to the stream's position.
    EXPECT_EQ(file->pos, 2048u);
    delete file;
}

TEST(CharStream, FarMovesAndBigPositions) {
    Stream st(pattern(3000));
    EXPECT_EQ(VwCharSeek(st.s, 100000, 0), 0);
    EXPECT_EQ(VwCharTell(st.s), 100000u);
    EXPECT_EQ(vxgetc(st.s), -1);
    EXPECT_EQ(VwCharTell(st.s), 100001u);
    // Whence 1 counts modulo 2^32: a large negative offset moves back.
    EXPECT_EQ(VwCharSeek(st.s, -100001 + 42, 1), 0);
    EXPECT_EQ(VwCharTell(st.s), 42u);
    st.expect_bytes(42, 3);
}

// The stream against a model of a plain file position, over random reads,
// steps back and moves, for several host read sizes and file sizes around
// the buffer's.
TEST(CharStream, AgreesWithAPlainFileModel) {
    // The seed is fixed, so a failure comes back at the same size, chunk and step, which the trace
    // names.
    std::mt19937 rng(20240611);
    for (uint32_t size : {0u, 1u, 2047u, 2048u, 2049u, 4096u, 7000u}) {
        for (uint32_t chunk : {1u, 7u, 2048u, UINT32_MAX}) {
            Stream st(pattern(size), chunk);
            int64_t pos = 0;  // the model
            // A step back is tried only straight after a read. That also keeps the model's
            // position from going below zero.
            bool mayUnget = false;
            for (int step = 0; step < 4000; ++step) {
                SCOPED_TRACE(testing::Message()
                             << "size " << size << " chunk " << chunk << " step " << step);
                int op = static_cast<int>(rng() % 10);
                if (op < 6) {
                    // Reads past the end give -1 and still advance the model, as they advance the
                    // stream.
                    int want = pos < size ? st.file.data[static_cast<size_t>(pos)] : -1;
                    ASSERT_EQ(vxgetc(st.s), want);
                    ++pos;
                    mayUnget = true;
                    continue;
                }
                if (op == 6 && mayUnget) {
                    vxungetc(st.s);
                    --pos;
                } else if (op == 7) {
                    // Targets reach up to 19 bytes past the end.
                    int32_t to = static_cast<int32_t>(rng() % (size + 20));
                    ASSERT_EQ(VwCharSeek(st.s, to, 0), 0);
                    pos = to;
                } else if (op == 8) {
                    int32_t by = static_cast<int32_t>(rng() % 60) - 30;
                    // The stream's position is unsigned, so a move to before the start would wrap;
                    // the offset is cut to land on 0 instead.
                    if (pos + by < 0) by = static_cast<int32_t>(-pos);
                    ASSERT_EQ(VwCharSeek(st.s, by, 1), 0);
                    pos += by;
                } else if (op == 9) {
                    // The + 1 lets the move reach the start of the file, and keeps the modulus
                    // from being zero for the empty one.
                    int32_t back = -static_cast<int32_t>(rng() % (size + 1));
                    ASSERT_EQ(VwCharSeek(st.s, back, 2), 0);
                    pos = int64_t{size} + back;
                }
                // Reads have left the loop body by now, so this forbids a second step back after a
                // step back or a move.
                mayUnget = false;
                ASSERT_EQ(VwCharTell(st.s), static_cast<uint32_t>(pos));
            }
        }
    }
}

}  // namespace
