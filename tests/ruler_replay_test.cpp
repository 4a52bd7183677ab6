// The re-sent ruler played back from the instance: whatever a host does
// between read calls (restoring checkpoints in any order, checkpoints whose
// layout values differ, binding the instance to another document, a host
// failure while the ruler is read again), each read call makes exactly the
// calls that a fresh instance restored from the same checkpoint makes; and
// a ruler far behind the checkpoint is sent again without a host operation
// once it has been read cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxt::expect_same_state;
using dxt::HostOp;
using dxt::MemFile;

// Rulers that depend on the layout values in force ("H" takes the left
// edge standing, a ruler without a right edge keeps the one standing, "E"
// is sent only when the alignment changes), a centred one, fillers, indent
// tabs (their ruler is sent again at a paragraph end), and text long enough
// to put a ruler more than a stream buffer behind later paragraphs.
std::string content() {
    std::string text;
    for (int i = 0; i < 70; ++i) text += "filler words of a long paragraph ";
    using namespace std::string_literals;
    return "|N5D4?E10C20COfirst|Jsecond|J"
           "|N8H3C@\0"
           "7CIOhanging|Jmore|J"s
           "|N60E:B12AOright|J" +
           text +
           "|Jafter far text|J"
           "|N20JOcentred|Jnext|J"
           "|N1D5C:C?CO{'|Ia|Ib|Jc|J{&plain|Jlast|J";
}

struct StopRun {
    std::vector<DxSave> before;  // the checkpoint before each read call
    std::vector<Lines> calls;
};

StopRun stop_everywhere(const Bytes &d) {
    StopRun r;
    Session s(d, {UINT32_MAX, true});
    EXPECT_EQ(s.open(), 0);
    for (int i = 0; i < 200; ++i) {
        r.before.push_back(s.checkpoint());
        r.calls.push_back(s.read_call());
        if (r.calls.back().back() == dxt::so::brk(2)) break;
    }
    return r;
}

struct CallAndState {
    Lines calls;
    DxSave after;  // the checkpoint taken after the call
};

CallAndState fresh_call(const Bytes &d, const DxSave &cp) {
    Session s(d, {UINT32_MAX, true});
    EXPECT_EQ(s.open(), 0);
    EXPECT_EQ(s.restore(cp), 0);
    CallAndState r{s.read_call(), {}};
    r.after = s.checkpoint();
    return r;
}

// The call from `cp` in `s` makes the calls and leaves the state of a fresh
// instance restored from it.
void expect_like_fresh(Session &s, const Bytes &d, const DxSave &cp, const std::string &what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(s.restore(cp), 0);
    const Lines calls = s.read_call();
    const CallAndState fresh = fresh_call(d, cp);
    EXPECT_EQ(calls, fresh.calls);
    expect_same_state(fresh.after, s.checkpoint());
}

class RulerReplay : public ::testing::TestWithParam<Gen> {};

TEST_P(RulerReplay, CheckpointsInAnyOrderResumeLikeAFreshInstance) {
    const Bytes d = doc(GetParam(), content(), 61);
    const StopRun ref = stop_everywhere(d);
    ASSERT_GT(ref.calls.size(), 10u);
    std::vector<size_t> order;
    for (size_t i = 0; i < ref.calls.size(); ++i)
        order.insert(order.end(), {i, i});  // each twice in a row
    for (size_t i = ref.calls.size(); i-- > 0;) order.push_back(i);
    std::mt19937 rng(5);
    std::vector<size_t> shuffled(order.begin(),
                                 order.begin() + static_cast<long>(ref.calls.size()));
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    order.insert(order.end(), shuffled.begin(), shuffled.end());

    Session s(d, {UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    for (size_t i : order) {
        ASSERT_EQ(s.restore(ref.before[i]), 0);
        EXPECT_EQ(s.read_call(), ref.calls[i]) << "read call " << i;
        if (i + 1 < ref.before.size()) expect_same_state(ref.before[i + 1], s.checkpoint());
    }
}

TEST_P(RulerReplay, LayoutValuesTheRulerReadsAreHeldToTheirCheckpoint) {
    const Bytes d = doc(GetParam(), content(), 61);
    const StopRun ref = stop_everywhere(d);
    struct Change {
        const char *name;
        void (*apply)(DxSave &);
    };
    const Change changes[] = {
        {"left indent", [](DxSave &c) { c.leftIndent += 144; }},
        {"right indent", [](DxSave &c) { c.rightIndent -= 288; }},
        {"alignment", [](DxSave &c) { c.curAlign = c.curAlign == 1 ? 2 : 1; }},
        {"first indent", [](DxSave &c) { c.firstIndent += 720; }},
        {"ruler record count",
         [](DxSave &c) { c.rulerRecCount = static_cast<int16_t>(c.rulerRecCount + 1); }},
        {"line spacing", [](DxSave &c) { c.lineSpacing = c.lineSpacing == 480 ? 240 : 480; }},
        {"tab stops",
         [](DxSave &c) {
             c.tabPos[0] += 1;
             c.tabPos[99] = 7;
         }},
    };
    Session s(d, {UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    for (size_t i = 1; i < ref.calls.size(); ++i) {
        for (const Change &c : changes) {
            DxSave changed = ref.before[i];
            c.apply(changed);
            expect_like_fresh(s, d, ref.before[i], "read call " + std::to_string(i));
            expect_like_fresh(s, d, changed,
                              "read call " + std::to_string(i) + ", " + c.name + " changed");
        }
    }
}

TEST_P(RulerReplay, AnInstanceBoundToAnotherDocumentReadsItsRuler) {
    // The same shape, another ruler at the same place.
    const Bytes one = doc(GetParam(), "|N5D4?E10C20COfirst|Jsecond|Jthird|J");
    const Bytes two = doc(GetParam(), "|N6D4>E11A21BOfirst|Jsecond|Jthird|J");
    const StopRun ref = stop_everywhere(one);
    Session s(one, {UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(s.restore(ref.before[1]), 0);
        ASSERT_EQ(s.read_call(), ref.calls[1]);
    }
    MemFile other(two);
    HostFile back = nullptr;
    VwLocalDown(s.stream, &back, s.proc);
    VwLocalUp(other.handle(), &s.stream, s.proc);
    s.rec.install(s.proc);
    ASSERT_EQ(s.restore(ref.before[1]), 0);
    const Lines call = s.read_call();
    EXPECT_EQ(call, fresh_call(two, ref.before[1]).calls);
    EXPECT_NE(call, ref.calls[1]);
    VwLocalDown(s.stream, &back, s.proc);
    VwLocalUp(s.file().handle(), &s.stream, s.proc);
    s.rec.install(s.proc);
}

TEST_P(RulerReplay, AFarRulerIsSentAgainWithoutTheHostOnceReadCleanly) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "words far from the ruler ";
    const Bytes d = doc(GetParam(), "|N5D4?E10C20C30AO" + text + "|Jx|Jy|Jz|J", 200);
    const StopRun ref = stop_everywhere(d);
    ASSERT_GE(ref.calls.size(), 4u);
    auto hostOps = [](const MemFile &f) {
        return f.count(HostOp::Read) + f.count(HostOp::Seek) + f.count(HostOp::Tell);
    };

    Session s(d, {UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    ASSERT_EQ(s.read_call(), ref.calls[0]);
    ASSERT_EQ(s.read_call(), ref.calls[1]);  // reads the ruler again from its place
    const size_t ops = hostOps(s.file());
    EXPECT_EQ(s.read_call(), ref.calls[2]);
    EXPECT_EQ(hostOps(s.file()), ops) << "the kept ruler needs no host operation";

    // A read failure while the ruler is read again: that read is not kept,
    // and the next call reads the ruler from its place again.
    Session f(d, {UINT32_MAX, true});
    ASSERT_EQ(f.open(), 0);
    ASSERT_EQ(f.read_call(), ref.calls[0]);
    f.file().fail_at(HostOp::Read, 1);
    EXPECT_NE(f.read_call(), ref.calls[1]) << "the failed read cuts the ruler short";
    const size_t reads = f.file().count(HostOp::Read);
    EXPECT_EQ(f.read_call(), ref.calls[2]);
    EXPECT_GT(f.file().count(HostOp::Read), reads);
    EXPECT_EQ(f.read_call(), ref.calls[3]);
}

TEST_P(RulerReplay, AKeptRulerDoesNotOutliveAHostFailure) {
    // The far ruler is kept after a clean re-read; then every host read (or
    // every move) fails, as for a file that went away.  Once a read call
    // has met the failure, each re-send reads the ruler from its place
    // again and meets the failure as well: no stops reach the host, as from
    // an instance that never kept the ruler.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "words far from the ruler ";
    const Bytes d = doc(GetParam(), "|N5D4?E10C20C30AO" + text + "|Jx|Jy|Jz|J", 200);
    auto stops = [](const Lines &calls) {
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string &c) { return c.starts_with("SoTab("); });
    };
    for (HostOp failing : {HostOp::Read, HostOp::Seek}) {
        SCOPED_TRACE(failing == HostOp::Read ? "reads fail" : "moves fail");
        Session s(d, {UINT32_MAX, true});
        ASSERT_EQ(s.open(), 0);
        s.read_call();
        ASSERT_EQ(stops(s.read_call()), 3) << "the ruler read again from its place, and kept";
        s.file().fail_at(failing, 1, true);
        bool failed = false;
        for (int call = 2; call < 12; ++call) {
            const size_t before = s.file().count(failing);
            const Lines calls = s.read_call();
            ASSERT_FALSE(calls.empty());
            if (failed) {
                EXPECT_EQ(stops(calls), 0) << "read call " << call;
            }
            failed = failed || s.file().count(failing) > before;
        }
        EXPECT_TRUE(failed) << "the failure was met";
    }
}

TEST_P(RulerReplay, ARulerWithMoreEarlyCallsThanTheRoomIsReadAfreshEachTime) {
    // 30 letters that each send a call while the ruler is read (spacing
    // "D", centred "J"): more than the room keeps, so each re-send reads
    // the ruler again and makes every call.
    std::string ruler = "|N";
    for (int i = 0; i < 15; ++i) ruler += "1D20J";
    const Bytes d = doc(GetParam(), ruler + "Oa|Jb|Jc|Jd|J");
    const StopRun ref = stop_everywhere(d);
    ASSERT_GE(ref.calls.size(), 4u);
    auto early = [](const Lines &calls) {
        return std::count_if(calls.begin(), calls.end(), [](const std::string &c) {
            return c.starts_with("SoSpacing") || c.starts_with("SoAlign");
        });
    };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(early(ref.calls[i]), 30) << "read call " << i;
    Session s(d, {UINT32_MAX, true});
    ASSERT_EQ(s.open(), 0);
    for (size_t i : {1, 2, 3, 2, 1})
        expect_like_fresh(s, d, ref.before[i], "read call " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(Generations, RulerReplay, ::testing::Values(Gen::Dx30, Gen::Dx31),
                         [](const auto &info) { return gen_name(info.param); });

}  // namespace
}  // namespace dxdec
