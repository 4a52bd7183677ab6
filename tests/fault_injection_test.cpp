// Host faults, injected by countdown: for each document, each host file
// operation the filter calls (read, seek, tell) is made to fail at its N-th
// call, once or for good, for N = 1, 2, ... until a whole run completes
// without reaching call N.
//
// Every run must keep the contract: VwStreamOpen gives -1 only when the
// document's first byte cannot be read, VwStreamSeek gives -1 exactly when
// the host fails to move, every read call returns 0 and ends at a paragraph
// end that stops it or with SoBreak kind 2, and the document ends with kind 2
// within a bounded number of calls.  The sanitizer build runs the same
// program, so no fault may lead to a read outside the filter's records.
//
// Then the run is resumed from the checkpoint taken before the read call in
// which the fault came: in a fresh instance on a healthy file, and in the
// faulted instance itself once its file is healthy and bound again.  Both
// must make the calls that an unbroken run makes from that checkpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/dx_doc.h"
#include "support/session.h"

namespace dxt {
namespace {

bool same_checkpoint(const DxSave &a, const DxSave &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool ends_the_call(const Lines &call) {
    return !call.empty() && (call.back() == so::brk(1) || call.back() == so::brk(2));
}

bool ends_the_document(const Lines &call) { return !call.empty() && call.back() == so::brk(2); }

struct Case {
    const char *name;
    Bytes doc;
    uint32_t hostChunk;
};

// Rulers with indents and stops, attributes across paragraph ends, indent
// tabs, alignment 3, hidden text with bars inside, keyword commands, mode
// escapes that look two bytes ahead, function sequences and character
// escapes; long enough to take several host reads.
std::string rich_content() {
    std::string c = sample_content(30);
    for (int i = 0; i < 6; ++i) {
        c += "|N" + std::to_string(i + 2) + "F70G8H" + std::to_string(i) + "IO";
        c += "{)|L{(horizontal_pitch " + std::to_string(i + 10) + "|L{(";
        c += "{)|L{(vertical_pitch " + std::to_string(i + 3) + "|L{(";
        c += "{+|L|L|L{*{+|Jcentred line|J";
        c += "shown|H #3|Mhidden|N9DO|x|H $xyz|H $3|M again|J";
        c += "{)one{( {+two{* |H 2dM|H 3|;M|H 4qM|H  xM|H !skipM|J";
        c += "{'|Iindented|Ifurther|Jjoined|J{&{&|Iplain tab|J";
    }
    return c;
}

std::vector<Case> cases() {
    const std::string c = rich_content();
    return {
        {"3.0 records of 100", dx30(c, 100), UINT32_MAX},
        {"3.0 one record", dx30(c), UINT32_MAX},
        {"3.1 lines of 70", dx31(c, 70), UINT32_MAX},
        {"3.0 short host reads", dx30(c, 251), 700},
        {"3.0 tiny host reads", dx30(c, 37), 97},
        {"3.1 short host reads", dx31(c, 0), 700},
    };
}

// An unbroken run that stops at every paragraph end: the checkpoint taken
// before each read call and the calls each one makes.
struct Reference {
    std::vector<DxSave> before;
    std::vector<Lines> calls;
};

Reference unbroken(const Case &k, Resume resume) {
    Reference ref;
    Session s(k.doc, {k.hostChunk, true});
    EXPECT_EQ(s.open(), 0);
    for (int i = 0; i < 10000; ++i) {
        ref.before.push_back(s.checkpoint());
        ref.calls.push_back(s.read_call());
        if (ends_the_document(ref.calls.back())) break;
        if (resume == Resume::Rebind) {
            EXPECT_EQ(s.tell(), 0);
            s.rebind();
            EXPECT_EQ(s.seek(), 0);
        }
    }
    EXPECT_TRUE(ends_the_document(ref.calls.back())) << "the unbroken run did not end";
    return ref;
}

// Reads to the end of the document from checkpoint `from` and compares with
// the unbroken run from there.
void expect_resumes_like_unbroken(Session &s, const Reference &ref, size_t from, const char *how) {
    EXPECT_EQ(s.restore(ref.before[from]), 0) << how;
    for (size_t i = from; i < ref.calls.size(); ++i) {
        const Lines call = s.read_call();
        if (call != ref.calls[i]) {
            ADD_FAILURE() << how << ": read call " << i << " differs from the unbroken run";
            return;
        }
    }
}

struct Tally {
    long runs = 0;
    long faultsFired = 0;
    long resumes = 0;
    long maxCallsOverUnbroken = 0;
};

// One run with a fault armed at call `nth` of `op`.  Returns false when the
// run completed without reaching call `nth`.
bool faulted_run(const Case &k, const Reference &ref, Resume resume, HostOp op, int nth,
                 bool forGood, Tally &tally) {
    auto s = std::make_unique<Session>(k.doc, SessionOptions{k.hostChunk, true});
    MemFile &file = s->file();
    file.fail_at(op, nth, forGood);
    ++tally.runs;

    const int32_t opened = s->open();
    const size_t atOpen = file.count(op);
    // Only a failed first read keeps a document from opening.
    EXPECT_EQ(opened, op == HostOp::Read && nth == 1 ? -1 : 0);
    if (opened != 0) {
        ++tally.faultsFired;
        return true;
    }

    std::vector<DxSave> before;
    std::vector<size_t> opsBefore;
    std::vector<Lines> calls;
    const size_t bound = 2 * ref.calls.size() + 8;
    bool ended = false;
    for (size_t i = 0; i < bound && !ended; ++i) {
        before.push_back(s->checkpoint());
        opsBefore.push_back(file.count(op));
        calls.push_back(s->read_call());
        const Lines &call = calls.back();
        EXPECT_TRUE(ends_the_call(call)) << "read call " << i << " ended without its break";
        ended = ends_the_document(call);
        if (ended) break;
        if (resume == Resume::Rebind) {
            EXPECT_EQ(s->tell(), 0);
            s->rebind();
            const size_t seeksBefore = file.count(HostOp::Seek);
            const int32_t r = s->seek();
            const bool seekFailed = file.count(HostOp::Seek) > seeksBefore && !file.log.empty() &&
                                    file.log.back().ends_with("=FAIL");
            EXPECT_EQ(r, seekFailed ? -1 : 0) << "VwStreamSeek after rebinding";
        }
    }
    EXPECT_TRUE(ended) << "no end of the document within " << bound << " read calls";
    tally.maxCallsOverUnbroken =
        std::max(tally.maxCallsOverUnbroken,
                 static_cast<long>(before.size()) - static_cast<long>(ref.calls.size()));

    const size_t total = file.count(op);
    if (total < static_cast<size_t>(nth)) return false;  // never reached: this operation is done
    ++tally.faultsFired;
    // A refill whose tell fails moves the host to the stream's place all the
    // same: the document decodes as if nothing had failed.
    if (op == HostOp::Tell) {
        EXPECT_EQ(calls, ref.calls) << "a failed tell changed the output";
    }
    // Once reads fail for good, every byte is the end of the data: the call
    // in which the first failure came is the last, and ends the document.
    if (op == HostOp::Read && forGood) {
        const size_t firstAfter = static_cast<size_t>(
            std::upper_bound(opsBefore.begin(), opsBefore.end(), static_cast<size_t>(nth) - 1) -
            opsBefore.begin());
        EXPECT_EQ(firstAfter, opsBefore.size()) << "read calls after reads failed for good";
    }
    if (static_cast<size_t>(nth) <= atOpen)
        return true;  // came during the open: no checkpoint before it

    // The read call in which the fault came, and the checkpoint before it.
    size_t j = 0;
    while (j + 1 < opsBefore.size() && opsBefore[j + 1] < static_cast<size_t>(nth)) ++j;
    for (size_t i = 0; i <= j; ++i)
        EXPECT_TRUE(same_checkpoint(before[i], ref.before[i]))
            << "checkpoint " << i << " before the fault";
    if (j >= ref.before.size()) return true;

    {
        Session fresh(k.doc, {k.hostChunk, true});
        EXPECT_EQ(fresh.open(), 0);
        expect_resumes_like_unbroken(fresh, ref, j, "a fresh instance");
    }
    file.clear_faults();
    s->rebind();
    expect_resumes_like_unbroken(*s, ref, j, "the faulted instance, bound again");
    tally.resumes += 2;
    return true;
}

TEST(FaultInjection, EveryFaultPointKeepsTheContractAndResumes) {
    Tally tally;
    long points = 0;
    for (const Case &k : cases()) {
        for (Resume resume : {Resume::SameInstance, Resume::Rebind}) {
            const Reference ref = unbroken(k, resume);
            ASSERT_GT(ref.calls.size(), 50u) << k.name;
            for (HostOp op : {HostOp::Read, HostOp::Seek, HostOp::Tell}) {
                for (bool forGood : {false, true}) {
                    for (int nth = 1;; ++nth) {
                        SCOPED_TRACE(
                            std::string(k.name) + (resume == Resume::Rebind ? ", rebinding" : "") +
                            ", op " + std::to_string(static_cast<int>(op)) +
                            (forGood ? " for good" : " once") + ", call " + std::to_string(nth));
                        if (!faulted_run(k, ref, resume, op, nth, forGood, tally)) break;
                        ++points;
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
    RecordProperty("fault_points", static_cast<int>(points));
    RecordProperty("runs", static_cast<int>(tally.runs));
    RecordProperty("resumes_checked", static_cast<int>(tally.resumes));
    std::cout << "fault injection: " << cases().size() << " documents x 2 feedings, " << points
              << " fault points (" << tally.runs << " runs), " << tally.resumes
              << " resumes compared with the unbroken run; at most " << tally.maxCallsOverUnbroken
              << " read calls more than unbroken\n";
    EXPECT_GT(points, 1000);
}

}  // namespace
}  // namespace dxt
