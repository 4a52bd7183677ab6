// One filter instance from VwAllocProc to VwFreeProc: binding a host file,
// installing routines and user words, unbinding and binding again, the size
// of the checkpoint record, and instances side by side.
#include <gtest/gtest.h>

#include <cstring>

#include "support/session.h"

using namespace dxt;

namespace {

int evilCalls = 0;
int32_t evil_routine(int32_t, VwUser, VwUser) {
    ++evilCalls;
    return 0;
}

class SetSoRtnBadId : public ::testing::TestWithParam<int> {};

TEST_P(SetSoRtnBadId, ChangesNothing) {
    // A DX 3.1 document, so that a write next to the routine slots (over the
    // generation or the user words) shows in the output.
    Session s(dx31("ab|Jcd"));
    ASSERT_EQ(s.open(), 0);
    DxSave before = s.state();
    evilCalls = 0;
    VwSetSoRtn(static_cast<int16_t>(GetParam()), reinterpret_cast<SoRtn>(&evil_routine), s.proc);
    DxSave after = s.state();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(flat(s.read_to_end()), seq(so::text("ab"), so::brk(1), so::text("cd"), so::brk(2)));
    EXPECT_EQ(evilCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, SetSoRtnBadId, ::testing::Values(0, 66, 67, -1, 100, 32767, -32768));

TEST(SetSoRtn, ReplacesTheRoutineOfItsIdOnly) {
    Session s(dx31("ab|Jcd"));
    ASSERT_EQ(s.open(), 0);
    evilCalls = 0;
    VwSetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(&evil_routine), s.proc);
    EXPECT_EQ(flat(s.read_to_end()), seq(so::brk(1), so::brk(2)));
    EXPECT_EQ(evilCalls, 4);
}

// A null routine, or SODummy installed by the host, puts the default routine
// in the slot.
class EmptySlot : public ::testing::TestWithParam<bool> {
  protected:
    SoRtn empty() const { return GetParam() ? nullptr : reinterpret_cast<SoRtn>(&SODummy); }
};

TEST_P(EmptySlot, SilencesItsRoutine) {
    Session s(dx31("ab|Jcd"));
    ASSERT_EQ(s.open(), 0);
    VwSetSoRtn(SO_CHAR, empty(), s.proc);
    EXPECT_EQ(flat(s.read_to_end()), seq(so::brk(1), so::brk(2)));
}

TEST_P(EmptySlot, EmptySoBreakEndsEachCallAtTheFirstParagraphEnd) {
    // SODummy answers a paragraph end (kind 1) with 1.
    Bytes doc = dx31("a|Jb|Jc");
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    VwSetSoRtn(SO_BREAK, empty(), s.proc);
    EXPECT_EQ(s.read_call(), so::text("a"));
    EXPECT_EQ(s.pos(), kBodyStart + 3) << "the stream stands after the first \"|J\"";
    EXPECT_EQ(s.read_call(), so::text("b"));
    EXPECT_EQ(s.pos(), kBodyStart + 6);
    EXPECT_EQ(s.read_call(), so::text("c"));
    EXPECT_EQ(s.read_call(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(NullOrDummy, EmptySlot, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Null" : "SODummy"; });

TEST(Lifecycle, LocalUpResetsRoutinesAndKeepsUserWords) {
    MemFile file(dx31("a|Jb|Jc"));
    Recorder rec;
    DxProc *p = VwAllocProc();
    ASSERT_NE(p, nullptr);
    // Routines and user words set before the binding: the routines are lost.
    rec.install(p);
    VwCharStream *s = nullptr;
    VwLocalUp(file.handle(), &s, p);
    ASSERT_NE(s, nullptr);
    VwFileInfo info{};
    ASSERT_EQ(VwStreamOpen(s, 0, 0, &info, p), 0);
    EXPECT_EQ(VwStreamRead(s, p), 0);
    EXPECT_EQ(rec.lines(), Lines{}) << "every slot holds the default routine after VwLocalUp";

    // The routines again, without VwSetUser: the words set before remain.
    rec.install_routines(p);
    rec.onBreak = [](int32_t kind, int) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(VwStreamRead(s, p), 0);
    EXPECT_EQ(rec.lines(), seq(so::text("b"), so::brk(1)));
    EXPECT_EQ(rec.badUserWords, 0);

    HostFile back = nullptr;
    VwStreamClose(s, p);
    VwLocalDown(s, &back, p);
    EXPECT_EQ(back, file.handle());
    VwFreeProc(p);
    VwFreeProc(nullptr);
}

TEST(Lifecycle, UnbindingHandsBackTheFileUnmovedAndBindingAgainStartsAtZero) {
    // Three buffers' worth of document; the first read call ends in the
    // second buffer.
    std::string body = std::string(2100, 'a') + "|J" + std::string(2500, 'b') + "|J";
    Bytes doc = dx31(body);
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    s.read_call();
    ASSERT_EQ(s.tell(), 0);
    uint32_t hostPos = s.file().pos;
    ASSERT_NE(hostPos, 0u);
    s.file().clear_log();

    HostFile back = nullptr;
    VwLocalDown(s.stream, &back, s.proc);
    EXPECT_EQ(back, s.file().handle());
    EXPECT_EQ(s.file().log, Lines{}) << "the host file is neither closed nor moved";
    EXPECT_EQ(s.file().pos, hostPos);

    // The new stream stands at 0 with nothing buffered: its first read asks
    // the host, moves the file back to 0 and returns the first byte.
    s.stream = nullptr;
    VwLocalUp(back, &s.stream, s.proc);
    ASSERT_NE(s.stream, nullptr);
    EXPECT_EQ(s.pos(), 0u);
    EXPECT_EQ(s.file().log, Lines{});
    EXPECT_EQ(vxgetc(s.stream), doc[0]);
    EXPECT_EQ(s.file().log,
              (Lines{"tell()=" + std::to_string(hostPos), "seek(0,0)", "read(2048)=2048"}));

    // The routines are back at the default: a read call from the checkpoint
    // makes no call that reaches the host, and its empty SoBreak slot ends
    // it at the next paragraph end.
    ASSERT_EQ(s.seek(), 0);
    EXPECT_EQ(s.read_call(), Lines{});
    EXPECT_EQ(s.pos(), kBodyStart + body.size());
}

TEST(Lifecycle, DecodingNeverClosesOrOpensTheHostFile) {
    MemDir dir;
    Bytes doc = dx30(sample_content(30), 9);
    {
        Session s(doc, {.stopAtParagraphs = true});
        ASSERT_EQ(s.open(), 0);
        EXPECT_EQ(s.section(), 0);
        s.read_to_end();
        s.rebind();
        for (const std::string &op : s.file().log)
            EXPECT_EQ(op.find("close"), std::string::npos) << op;
    }
    EXPECT_EQ(dir.log, Lines{});
}

TEST(InstanceRecord, CheckpointIsExactly452Bytes) {
    uint16_t size = 0;
    ASSERT_EQ(VwGetInfo(&size, 1, nullptr), 1);
    EXPECT_EQ(size, 452);

    Session s(dx30(sample_content(8), 5), {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    s.read_call();
    ASSERT_EQ(s.tell(), 0);

    // Exactly 452 bytes written, none after them.
    std::vector<uint8_t> out(452 + 64, 0xEE);
    VwGetData(out.data(), s.proc);
    for (size_t i = 452; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;

    // Copied in from a buffer of exactly 452 bytes (an address checker sees
    // any read past it), all of them, the unused ones included.
    std::vector<uint8_t> in(452);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 3);
    VwSetData(in.data(), s.proc);
    std::vector<uint8_t> again(452);
    VwGetData(again.data(), s.proc);
    EXPECT_EQ(again, in);
}

TEST(InstanceRecord, InstancesDecodeIndependently) {
    // Two documents of different generations and content, read call by
    // call in turn, give what each gives alone.
    Bytes docA = dx30(sample_content(20), 7);
    Bytes docB = dx31(sample_content(25).substr(40), 11);
    std::vector<Lines> aloneA = decode(docA, {.stopAtParagraphs = true});
    std::vector<Lines> aloneB = decode(docB, {.stopAtParagraphs = true});

    Session a(docA, {.stopAtParagraphs = true});
    Session b(docB, {.stopAtParagraphs = true});
    ASSERT_EQ(a.open(), 0);
    ASSERT_EQ(b.open(), 0);
    std::vector<Lines> gotA, gotB;
    while (a.rec.endBreaks == 0 || b.rec.endBreaks == 0) {
        if (a.rec.endBreaks == 0) gotA.push_back(a.read_call());
        if (b.rec.endBreaks == 0) gotB.push_back(b.read_call());
        ASSERT_LT(gotA.size() + gotB.size(), 1000u);
    }
    EXPECT_EQ(gotA, aloneA);
    EXPECT_EQ(gotB, aloneB);
}

TEST(InstanceRecord, InstancesCanShareOneHostFile) {
    // Each stream asks the host where the file stands before it reads, so
    // two instances bound to one host file do not disturb each other.
    Bytes doc = dx30(sample_content(150), 13);
    ASSERT_GT(doc.size(), 3 * 2048u);
    std::vector<Lines> alone = decode(doc, {.stopAtParagraphs = true});

    Session a(doc, {.stopAtParagraphs = true});
    Session b(a.file(), {.stopAtParagraphs = true});
    ASSERT_EQ(a.open(), 0);
    ASSERT_EQ(b.open(), 0);
    // b starts two paragraphs behind a.
    std::vector<Lines> gotA{a.read_call(), a.read_call()}, gotB;
    while (a.rec.endBreaks == 0 || b.rec.endBreaks == 0) {
        if (a.rec.endBreaks == 0) gotA.push_back(a.read_call());
        if (b.rec.endBreaks == 0) gotB.push_back(b.read_call());
        ASSERT_LT(gotA.size() + gotB.size(), 1000u);
    }
    EXPECT_EQ(gotA, alone);
    EXPECT_EQ(gotB, alone);
}

}  // namespace
