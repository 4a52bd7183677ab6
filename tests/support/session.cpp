/*
 * Drives the filter through its entry table, with test expectations built into the helpers so that
 * a broken step fails the running test. A Session is bound on construction, then opened and read,
 * and its destructor undoes the binding. During a read the filter calls the Recorder's routines,
 * and the lines and the endBreaks count they leave there tell read_call() and read_to_end() what
 * happened. decode() repeats such reads and may replace or rebind the Session between them.
 */
#include "support/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace dxt {

const VwRtns &entries() {
    static const VwRtns table = [] {
        VwRtns t{};
        VwGetRtns(&t, 19);
        return t;
    }();
    return table;
}

namespace {

template <typename Fn>
Fn entry(int slot) {
    // The cast is unchecked, so Fn has to be the exact function type of that slot.
    return reinterpret_cast<Fn>(entries().slot[slot]);
}

}  // namespace

// file_ is initialized from ownFile_, which works because the class declares ownFile_ first. The
// read limit is set before bind(), so it already holds for any read made while binding.
Session::Session(Bytes doc, SessionOptions o)
    : opts(o), ownFile_(std::make_unique<MemFile>(std::move(doc))), file_(ownFile_.get()) {
    file_->maxChunk = opts.hostChunk;
    bind(file_->handle());
}

// The file belongs to the other Session, which has to outlive this one because the destructor
// still asks for the handle.
Session::Session(MemFile &shared, SessionOptions o) : opts(o), file_(&shared) {
    bind(file_->handle());
}

void Session::bind(HostFile f) {
    proc = entry<VwAllocProcFn>(VW_SLOT_ALLOC_PROC)();
    // The failure is nonfatal, so setup stops here and the destructor tests proc again before it
    // releases anything.
    if (proc == nullptr) {
        ADD_FAILURE() << "VwAllocProc returned null";
        return;
    }
    entry<VwLocalUpFn>(VW_SLOT_LOCAL_UP)(f, &stream, proc);
    if (stream == nullptr) ADD_FAILURE() << "VwLocalUp stored a null stream";
    rec.install(proc);
    // Capturing this is possible because a Session cannot be copied or moved. The end break, kind
    // 2, is answered with 0 even when stopAtParagraphs is set.
    rec.onBreak = [this](int32_t kind, int) { return kind == 1 && opts.stopAtParagraphs ? 1 : 0; };
}

Session::~Session() {
    if (proc == nullptr) return;
    HostFile back = nullptr;
    // The instance is freed last because the calls before it still take it. rec is destroyed after
    // this body, so a routine called during the teardown still finds it live.
    entry<VwStreamCloseFn>(VW_SLOT_STREAM_CLOSE)(stream, proc);
    if (stream != nullptr) {
        entry<VwLocalDownFn>(VW_SLOT_LOCAL_DOWN)(stream, &back, proc);
        EXPECT_EQ(back, file_->handle()) << "VwLocalDown handed back another file";
    }
    entry<VwFreeProcFn>(VW_SLOT_FREE_PROC)(proc);
}

int32_t Session::open() {
    return entry<VwStreamOpenFn>(VW_SLOT_STREAM_OPEN)(stream, 0, 0, &info, proc);
}

int32_t Session::section() {
    return entry<VwStreamSectionFn>(VW_SLOT_STREAM_SECTION)(stream, proc);
}

int32_t Session::read() { return entry<VwStreamReadFn>(VW_SLOT_STREAM_READ)(stream, proc); }

Lines Session::read_call() {
    // Drops lines still pending from open() or an earlier read, so the result holds this call
    // alone.
    rec.take();
    EXPECT_EQ(read(), 0) << "VwStreamRead returns 0 in every case";
    return rec.take();
}

std::vector<Lines> Session::read_to_end(int maxCalls) {
    std::vector<Lines> calls;
    // A read returns 0 even at the end, so the end shows only as a rise in endBreaks. Comparing
    // with the starting count lets this work on a Session that has already reached an end.
    int ends = rec.endBreaks;
    for (int i = 0; i < maxCalls && rec.endBreaks == ends; ++i) calls.push_back(read_call());
    EXPECT_GT(rec.endBreaks, ends) << "no end of the document within " << maxCalls << " read calls";
    return calls;
}

DxSave Session::checkpoint() {
    EXPECT_EQ(tell(), 0);
    return state();
}

int32_t Session::restore(const DxSave &cp) {
    // The data goes in first because the seek is given no position and has to work from the
    // instance.
    set_state(cp);
    return seek();
}

DxSave Session::state() {
    DxSave s;
    entry<VwGetDataFn>(VW_SLOT_GET_DATA)(&s, proc);
    return s;
}

void Session::set_state(const DxSave &s) { entry<VwSetDataFn>(VW_SLOT_SET_DATA)(&s, proc); }

int32_t Session::tell() { return entry<VwStreamTellFn>(VW_SLOT_STREAM_TELL)(stream, proc); }

int32_t Session::seek() { return entry<VwStreamSeekFn>(VW_SLOT_STREAM_SEEK)(stream, proc); }

void Session::rebind() {
    HostFile back = nullptr;
    entry<VwLocalDownFn>(VW_SLOT_LOCAL_DOWN)(stream, &back, proc);
    EXPECT_EQ(back, file_->handle());
    // Cleared so that the stream just given up cannot pass for a new one if the bind stores
    // nothing.
    stream = nullptr;
    entry<VwLocalUpFn>(VW_SLOT_LOCAL_UP)(back, &stream, proc);
    rec.install(proc);
}

std::vector<Lines> decode(const Bytes &doc, Feed feed) {
    SessionOptions o{feed.hostChunk, feed.stopAtParagraphs};
    auto s = std::make_unique<Session>(doc, o);
    EXPECT_EQ(s->open(), 0);
    std::vector<Lines> calls;
    int strays = Recorder::stray_calls();
    for (int i = 0; i < 100000; ++i) {
        calls.push_back(s->read_call());
        // Tested before resuming, so no checkpoint or rebind happens after the end.
        if (s->rec.endBreaks > 0) break;
        switch (feed.resume) {
            case Resume::SameInstance: break;
            case Resume::FreshInstance: {
                DxSave cp = s->checkpoint();
                // The new Session is built before the assignment destroys the old one, so two
                // instances exist for a moment; cp is a separate copy and outlives the old one.
                s = std::make_unique<Session>(doc, o);
                EXPECT_EQ(s->open(), 0);
                EXPECT_EQ(s->restore(cp), 0);
                break;
            }
            case Resume::Rebind:
                EXPECT_EQ(s->tell(), 0);
                s->rebind();
                EXPECT_EQ(s->seek(), 0);
                break;
        }
    }
    EXPECT_GT(s->rec.endBreaks, 0) << "the document did not end";
    EXPECT_EQ(Recorder::stray_calls(), strays)
        << "calls with foreign user words or of unused routines";
    return calls;
}

Lines flat(const std::vector<Lines> &calls) {
    Lines out;
    for (const Lines &c : calls) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The checks are nonfatal, so one run lists every field that differs, except that tabPos is
// compared as a whole.
void expect_same_state(const DxSave &e, const DxSave &a) {
    EXPECT_EQ(e.savedPos, a.savedPos);
    EXPECT_EQ(e.recCount, a.recCount);
    EXPECT_EQ(e.rulerPos, a.rulerPos);
    EXPECT_EQ(e.rulerRecCount, a.rulerRecCount);
    EXPECT_EQ(e.leftIndent, a.leftIndent);
    EXPECT_EQ(e.rightIndent, a.rightIndent);
    EXPECT_EQ(e.firstIndent, a.firstIndent);
    EXPECT_TRUE(std::equal(std::begin(e.tabPos), std::end(e.tabPos), std::begin(a.tabPos)))
        << "tabPos differs";
    EXPECT_EQ(e.lineSpacing, a.lineSpacing);
    EXPECT_EQ(e.attr2On, a.attr2On);
    EXPECT_EQ(e.attr4On, a.attr4On);
    EXPECT_EQ(e.attr11On, a.attr11On);
    EXPECT_EQ(e.attr10On, a.attr10On);
    EXPECT_EQ(e.curAlign, a.curAlign);
    EXPECT_EQ(e.lookAheadState, a.lookAheadState);
    EXPECT_EQ(e.modeBits, a.modeBits);
    EXPECT_EQ(e.mode39On, a.mode39On);
}

}  // namespace dxt
