// The record reader of both generations, called directly on an opened
// document: the content bytes it returns, the record count it leaves, and
// where the stream stands at the end of the data.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

using namespace std::string_view_literals;

// Reads with dxgetc until -1 (and one more time, to see that -1 stays).
std::vector<int> read_all(Session &s, size_t limit = 100000) {
    std::vector<int> out;
    for (size_t i = 0; i < limit; ++i) {
        int c = dxgetc(s.stream, s.proc);
        out.push_back(c);
        if (c == -1) break;
    }
    out.push_back(dxgetc(s.stream, s.proc));
    return out;
}

struct BodyCase {
    const char *name;
    Gen gen;
    Bytes body;
    std::vector<int> expected;  // the results of successive calls, the last -1 twice
};

class RecordReaderBodies : public DecoderTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(RecordReaderBodies, ReturnsTheContentBytes) {
    const BodyCase &c = GetParam();
    Session s(doc_body(c.gen, c.body));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(read_all(s), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Framing, RecordReaderBodies,
    ::testing::Values(
        BodyCase{"TwoRecords", Gen::Dx30, {3, 0, 'A', 'B', 'C', 2, 0, 'D', 'E'},
                 {'A', 'B', 'C', 'D', 'E', -1, -1}},
        BodyCase{"RecordsOfLengthOne", Gen::Dx30, {1, 0, 'A', 1, 0, 'B', 1, 0, 'C'},
                 {'A', 'B', 'C', -1, -1}},
        // The zero length is not skipped: the byte after it is content, and
        // the next two bytes ("00 41") are read as the length 0x4100.
        BodyCase{"ZeroLengthRecordIsNotSkipped", Gen::Dx30, {0, 0, 3, 0, 'A', 'B', 'C'},
                 {0x03, 'B', 'C', -1, -1}},
        BodyCase{"LengthBytesAreNotContent", Gen::Dx30, {2, 0, 0x0D, 0x0A, 1, 0, 0xFF},
                 {0x0D, 0x0A, 0xFF, -1, -1}},
        BodyCase{"EmptyBody30", Gen::Dx30, {}, {-1, -1}},
        BodyCase{"LineEndDropped", Gen::Dx31, {'A', 13, 10, 'B'}, {'A', 'B', -1, -1}},
        // The byte after 13 is dropped whatever it is.
        BodyCase{"AnyByteAfterCarriageReturnDropped", Gen::Dx31, {'A', 13, 'x', 'B', 13, 0, 'C'},
                 {'A', 'B', 'C', -1, -1}},
        // One pair per call: the second pair comes through as content.
        BodyCase{"SecondPairIsContent", Gen::Dx31, {'A', 13, 10, 13, 10, 'B'},
                 {'A', 0x0D, 0x0A, 'B', -1, -1}},
        BodyCase{"ThreeCarriageReturns", Gen::Dx31, {13, 13, 13, 'A'}, {0x0D, 'A', -1, -1}},
        BodyCase{"CarriageReturnLastByte", Gen::Dx31, {'A', 13}, {'A', -1, -1}},
        BodyCase{"CarriageReturnAndOneByteLast", Gen::Dx31, {'A', 13, 10}, {'A', -1, -1}},
        BodyCase{"LengthBytesAreContentIn31", Gen::Dx31, {3, 0, 'A'}, {3, 0, 'A', -1, -1}},
        BodyCase{"EmptyBody31", Gen::Dx31, {}, {-1, -1}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DecoderTest, RecordReader_LengthOf32768ReturnsAllItsBytes) {
    Bytes body = {0x00, 0x80};
    for (int i = 0; i < 32768; ++i) body.push_back(static_cast<uint8_t>('a' + i % 26));
    body.insert(body.end(), {1, 0, 'Z'});
    Session s(doc_body(Gen::Dx30, body));
    ASSERT_EQ(s.open(), 0);

    EXPECT_EQ(dxgetc(s.stream, s.proc), 'a');
    EXPECT_EQ(s.state().recCount, 32767) << "-32768 wraps to 32767 after the first byte";
    for (int i = 1; i < 32768; ++i) {
        ASSERT_EQ(dxgetc(s.stream, s.proc), 'a' + i % 26) << "content byte " << i;
    }
    EXPECT_EQ(s.state().recCount, 0);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'Z');
    EXPECT_EQ(dxgetc(s.stream, s.proc), -1);
}

TEST_F(DecoderTest, RecordReader_LengthAbove32768ReadsALengthAfterItsFirstByte) {
    // 0x8001 = 32769: the count is below zero after the first content byte,
    // so the two bytes after it are the next length.
    Session s(doc_body(Gen::Dx30, {0x01, 0x80, 'X', 2, 0, 'a', 'b'}));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'X');
    EXPECT_EQ(s.state().recCount, -32768);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'a');
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'b');
    EXPECT_EQ(dxgetc(s.stream, s.proc), -1);
}

TEST_F(DecoderTest, RecordReader_LengthOfFFFFReadsALengthAfterItsFirstByte) {
    Session s(doc_body(Gen::Dx30, {0xFF, 0xFF, 'X', 1, 0, 'a'}));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'X');
    EXPECT_EQ(s.state().recCount, -2);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'a');
    EXPECT_EQ(dxgetc(s.stream, s.proc), -1);
}

// Record counts at the end of the data, and the positions the stream
// reports: every read at the end counts one position.
struct EndCase {
    const char *name;
    Bytes body;
    int contentBytes;                 // calls that return content first
    std::vector<int> countsAfterEnd;  // recCount after each later call (each returns -1)
    std::vector<uint32_t> positionsAfterEnd;
};

class RecordReaderEnd : public DecoderTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RecordReaderEnd, CountAndPositionAtTheEnd) {
    const EndCase &c = GetParam();
    Session s(doc_body(Gen::Dx30, c.body));
    ASSERT_EQ(s.open(), 0);
    for (int i = 0; i < c.contentBytes; ++i) ASSERT_NE(dxgetc(s.stream, s.proc), -1);
    std::vector<int> counts;
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < c.countsAfterEnd.size(); ++i) {
        EXPECT_EQ(dxgetc(s.stream, s.proc), -1) << "call " << i << " after the content";
        counts.push_back(s.state().recCount);
        positions.push_back(s.pos());
    }
    EXPECT_EQ(counts, c.countsAfterEnd);
    EXPECT_EQ(positions, c.positionsAfterEnd);
}

// The body starts at 118: a body of n bytes ends at 118 + n.
INSTANTIATE_TEST_SUITE_P(
    EndOfData, RecordReaderEnd,
    ::testing::Values(
        // A length is due: both length bytes and the content read give -1.
        EndCase{"WhereALengthIsDue", {1, 0, 'A'}, 1, {-258, -258, -258}, {124, 127, 130}},
        // The low byte 5 is there, the high byte is not: 5 - 256, then one lower.
        EndCase{"AfterTheLowByte", {1, 0, 'A', 5}, 1, {-252, -258}, {124, 127}},
        // Inside the content: one lower per call down to 0, then as above.
        EndCase{"InsideTheContent", {5, 0, 'A', 'B'}, 2, {2, 1, 0, -258}, {123, 124, 125, 128}},
        EndCase{"EmptyBody", {}, 0, {-258, -258}, {121, 124}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DecoderTest, RecordReader_Generation31LeavesTheRecordCountAlone) {
    Session s(doc_body(Gen::Dx31, {'A', 13, 10, 'B'}));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(read_all(s), (std::vector<int>{'A', 'B', -1, -1}));
    EXPECT_EQ(s.state().recCount, 0);
}

TEST_F(DecoderTest, RecordReader_Dxgetc31FollowsLineEndsInAGeneration30Document) {
    // The 3.1 step whatever the generation: the length bytes are content
    // and the count stays 0.
    Session s(doc_body(Gen::Dx30, {4, 0, 'A', 13, 10, 'B'}));
    ASSERT_EQ(s.open(), 0);
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) got.push_back(dxgetc_31(s.stream, s.proc));
    EXPECT_EQ(got, (std::vector<int>{4, 0, 'A', 'B', -1}));
    EXPECT_EQ(s.state().recCount, 0);
}

TEST_F(DecoderTest, RecordReader_StepBackOverALengthTakesTheSameByteAgain) {
    // A step back (vxungetc and 1 added to the count) right after a call
    // that read a length: the next call takes the first content byte again
    // without reading the length once more.
    Session s(doc_body(Gen::Dx30, {1, 0, 'A', 2, 0, 'B', 'C'}));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'A');
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'B');
    vxungetc(s.stream);
    DxSave st = s.state();
    st.recCount = static_cast<int16_t>(st.recCount + 1);
    s.set_state(st);
    EXPECT_EQ(s.state().recCount, 2);
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'B');
    EXPECT_EQ(dxgetc(s.stream, s.proc), 'C');
    EXPECT_EQ(dxgetc(s.stream, s.proc), -1);
}

// Through the read loop, the framing as dxgetc reads it: the byte after a
// zero length is content, a length past 32767 covers one byte, a control
// or an end marker split over two records is read whole.
TEST_F(DecoderTest, RecordReader_FramingOfTextRunsThroughTheReadLoop) {
    const Bytes bodies[] = {
        {2, 0, 'a', 'b', 0, 0, 'c', 2, 0, 'd', 'e'},
        {2, 0, 'a', 'b', 0, 0, 'c', 0, 0, 'd', 3, 0, 'e', 'f', 'g'},
        {1, 0x80, 'a', 4, 0, 'b', 'c', 'd', 'e'},
        {3, 0, 'a', 'b', '|', 4, 0, 'J', 'c', 'd', 'e'},
        {1, 0, 'a', 3, 0, 'b', 0xFF, 'c', 2, 0, 'd', 'e'},
        {2, 0, 'a', 0xFF, 2, 0, 0xFF, 'b'},
    };
    const Lines expected[] = {
        dxt::seq(dxt::so::text("abcde"), dxt::so::brk(2)),
        dxt::seq(dxt::so::text("abcdefg"), dxt::so::brk(2)),
        dxt::seq(dxt::so::text("abcde"), dxt::so::brk(2)),
        dxt::seq(dxt::so::text("ab"), dxt::so::brk(1), dxt::so::text("cde"), dxt::so::brk(2)),
        dxt::seq(dxt::so::text("abcde"), dxt::so::brk(2)),
        dxt::seq(dxt::so::text("a"), dxt::so::brk(2)),
    };
    for (size_t i = 0; i < std::size(bodies); ++i) {
        for (uint32_t chunk : {1u, 4u, 2048u}) {
            EXPECT_EQ(dxt::flat(run_calls(doc_body(Gen::Dx30, bodies[i]), {}, chunk)), expected[i])
                << "body " << i << ", host reads of " << chunk;
        }
    }
}

// Through the read loop: line ends of a DX 3.1 body never reach the host,
// while the same bytes as DX 3.0 content are dropped as control bytes.
TEST_F(DecoderTest, RecordReader_LineEndsInsideTextAndControls31) {
    EXPECT_EQ(
        run(doc_body(Gen::Dx31, dxt::bytes("ab\r\ncd|\r\nJe"))),
        dxt::seq(dxt::so::text("abcd"), dxt::so::brk(1), dxt::so::text("e"), dxt::so::brk(2)));
    // One pair per byte read: after a dropped pair, CR is content, and so
    // is the byte after it.
    for (uint32_t chunk : {1u, 2048u}) {
        EXPECT_EQ(dxt::flat(run_calls(doc_body(Gen::Dx31, dxt::bytes("ab\r\n\rXc\r\n\r\nd\rYe")),
                                      {}, chunk)),
                  dxt::seq(dxt::so::text("abXcde"), dxt::so::brk(2)))
            << "host reads of " << chunk;
    }
}

}  // namespace
}  // namespace dxdec
