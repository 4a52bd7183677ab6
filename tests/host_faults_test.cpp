// Countdown fault injection: the host file fails its n-th read, seek or
// tell, once or for good, and n moves by one through a whole decoding run.
//
// The stream asks the host where it stands before every refill and moves it
// when it is elsewhere, so a single failed tell or seek anywhere must leave
// the output unchanged.  A failed read is the end of the data for that read
// only; a host whose reads fail for good ends the document.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/session.h"

using namespace dxt;

namespace {

// A document of several buffers with one ruler at its start: every read
// call re-sends it from far back, so that decoding makes many host moves.
Bytes fault_doc() { return dx30(sample_content(120, 0), 11); }

struct Outcome {
    std::vector<Lines> calls;
    size_t ops[4] = {};  // host operations made, by kind
    bool ended = false;
};

// Opens and reads to the end, stopping at every paragraph end; `arm` sets
// up the fault after the file exists.
template <typename Arm>
Outcome run(const Bytes &doc, Arm arm) {
    Outcome r;
    Session s(doc, {.stopAtParagraphs = true});
    arm(s.file());
    if (s.open() != 0) return r;
    for (int i = 0; i < 2000 && s.rec.endBreaks == 0; ++i) r.calls.push_back(s.read_call());
    r.ended = s.rec.endBreaks > 0;
    for (HostOp op : {HostOp::Read, HostOp::Seek, HostOp::Tell})
        r.ops[static_cast<int>(op)] = s.file().count(op);
    EXPECT_EQ(s.rec.badUserWords, 0);
    return r;
}

TEST(HostFaults, CleanRunMakesManyHostCalls) {
    Outcome clean = run(fault_doc(), [](MemFile &) {});
    ASSERT_TRUE(clean.ended);
    EXPECT_GT(clean.ops[static_cast<int>(HostOp::Read)], 3u);
    EXPECT_GT(clean.ops[static_cast<int>(HostOp::Seek)], 20u);
    EXPECT_GT(clean.ops[static_cast<int>(HostOp::Tell)], 3u);
}

class SingleFault : public ::testing::TestWithParam<HostOp> {};

TEST_P(SingleFault, OneFailedPositionCallChangesNoOutput) {
    HostOp op = GetParam();
    Bytes doc = fault_doc();
    Outcome clean = run(doc, [](MemFile &) {});
    size_t total = clean.ops[static_cast<int>(op)];
    for (size_t n = 1; n <= total + 1; ++n) {
        Outcome r = run(doc, [&](MemFile &f) { f.fail_at(op, static_cast<int>(n)); });
        ASSERT_TRUE(r.ended) << "fault at call " << n;
        ASSERT_EQ(r.calls, clean.calls) << "fault at call " << n << " of " << total;
    }
}

INSTANTIATE_TEST_SUITE_P(Ops, SingleFault, ::testing::Values(HostOp::Seek, HostOp::Tell),
                         [](const auto &info) {
                             return info.param == HostOp::Seek ? "Seek" : "Tell";
                         });

TEST(HostFaults, TellFailingForGoodChangesNoOutput) {
    // The stream then moves the host before every refill.
    Bytes doc = fault_doc();
    Outcome clean = run(doc, [](MemFile &) {});
    size_t total = clean.ops[static_cast<int>(HostOp::Tell)];
    for (size_t n = 1; n <= total; ++n) {
        Outcome r =
            run(doc, [&](MemFile &f) { f.fail_at(HostOp::Tell, static_cast<int>(n), true); });
        ASSERT_EQ(r.calls, clean.calls) << "tell failing from call " << n;
    }
}

TEST(HostFaults, SeekFailingForGoodStillEnds) {
    Bytes doc = fault_doc();
    Outcome clean = run(doc, [](MemFile &) {});
    size_t total = clean.ops[static_cast<int>(HostOp::Seek)];
    for (size_t n = 1; n <= total; n += 3) {
        Outcome r =
            run(doc, [&](MemFile &f) { f.fail_at(HostOp::Seek, static_cast<int>(n), true); });
        EXPECT_TRUE(r.ended) << "seek failing from call " << n;
    }
}

TEST(HostFaults, OneFailedReadEndsNothingForGood) {
    // A failed read is seen as the end of the data by whatever read it;
    // decoding goes on and the document still comes to its end.
    Bytes doc = fault_doc();
    Outcome clean = run(doc, [](MemFile &) {});
    size_t total = clean.ops[static_cast<int>(HostOp::Read)];
    for (size_t n = 2; n <= total; ++n) {
        Outcome r = run(doc, [&](MemFile &f) { f.fail_at(HostOp::Read, static_cast<int>(n)); });
        EXPECT_TRUE(r.ended) << "read fault at call " << n;
    }
    // The very first read is the open's: it fails the open.
    Session s(doc);
    s.file().fail_at(HostOp::Read, 1);
    EXPECT_EQ(s.open(), -1);
}

TEST(HostFaults, ReadsFailingForGoodEndTheDocument) {
    Bytes doc = fault_doc();
    Outcome clean = run(doc, [](MemFile &) {});
    size_t total = clean.ops[static_cast<int>(HostOp::Read)];
    for (size_t n = 2; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "reads failing from call " << n);
        Session s(doc, {.stopAtParagraphs = true});
        s.file().fail_at(HostOp::Read, static_cast<int>(n), true);
        ASSERT_EQ(s.open(), 0);
        std::vector<Lines> calls = s.read_to_end();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().back(), so::brk(2));
        // Every later call finds the end at once: no text, one end break.
        Lines after = s.read_call();
        EXPECT_EQ(text_of(after), "");
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), so::brk(2));
        EXPECT_EQ(std::count(after.begin(), after.end(), so::brk(2)), 1);
    }
}

}  // namespace
