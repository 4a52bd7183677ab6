// Checkpoints: taking the decoding state and the stream position between
// read calls, restoring them into the same or another instance, and the
// section entry.
#include <gtest/gtest.h>

#include <cstring>

#include "support/session.h"

using namespace dxt;
using namespace std::literals;

namespace {

DxSave with_saved_pos(DxSave s, uint32_t pos) {
    s.savedPos = pos;
    return s;
}

TEST(Checkpoint, OnlyTellUpdatesSavedPos) {
    Session s(dx30("ab|Jcd|Jef", 3), {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    s.set_state(with_saved_pos(s.state(), 1234));
    s.read_call();
    EXPECT_EQ(s.state().savedPos, 1234u) << "reading leaves savedPos alone";
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.state().savedPos, s.pos());
    EXPECT_NE(s.pos(), 1234u);
}

TEST(Checkpoint, SeekMovesTheStreamToSavedPos) {
    Bytes doc = dx31(std::string(5000, 'q'));
    for (size_t i = 0; i < doc.size(); ++i) doc[i] = static_cast<uint8_t>(i * 13 + 1);
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    DxSave before = with_saved_pos(s.state(), 4000);
    s.set_state(before);
    EXPECT_EQ(s.seek(), 0);
    EXPECT_EQ(s.pos(), 4000u);
    EXPECT_EQ(vxgetc(s.stream), doc[4000]);
    expect_same_state(before, s.state());
}

TEST(Checkpoint, FailedSeekKeepsTheStateAndMovesTheHostAtTheNextRead) {
    Bytes doc = dx31(std::string(5000, 'q'));
    for (size_t i = 0; i < doc.size(); ++i) doc[i] = static_cast<uint8_t>(i * 13 + 1);
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    DxSave before = with_saved_pos(s.state(), 4000);
    s.set_state(before);
    s.file().fail_at(HostOp::Seek, 1);
    EXPECT_EQ(s.seek(), -1);
    DxSave after = s.state();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(s.pos(), 4000u) << "the stream stands at savedPos all the same";
    s.file().clear_log();
    EXPECT_EQ(vxgetc(s.stream), doc[4000]);
    EXPECT_EQ(s.file().log, (Lines{"tell()=2048", "seek(0,4000)", "read(2048)=1118"}));
}

TEST(Checkpoint, SeekInsideTheBufferNeedsNoHost) {
    Bytes doc = dx31(std::string(1000, 'q'));
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    s.set_state(with_saved_pos(s.state(), 500));
    s.file().fail_at(HostOp::Seek, 1, true);
    s.file().clear_log();
    EXPECT_EQ(s.seek(), 0);
    EXPECT_EQ(s.pos(), 500u);
    EXPECT_EQ(s.file().log, Lines{});
}

TEST(Checkpoint, ResumedCallRepeatsTheRulerAndAttributesFirst) {
    // A ruler (left column 5), then the four attributes switched on, in
    // another order than the one they are announced in.
    Bytes doc = dx31("|N5DO{+{){%{#ab|Jcd|J");
    const Lines ruler = {so::spacing(240), so::tabs_begin(), so::tabs_end(), so::margins(),
                         so::indents(720, 0, 720)};
    const Lines inForce = {so::attr(2, 1), so::attr(4, 1), so::attr(11, 1), so::attr(10, 1)};
    std::vector<Lines> expected = {
        seq(ruler, so::attr(10, 1), so::attr(11, 1), so::attr(4, 1), so::attr(2, 1), so::text("ab"),
            so::brk(1)),
        seq(ruler, inForce, so::text("cd"), so::brk(1)),
        seq(ruler, inForce, so::brk(2)),
    };
    EXPECT_EQ(decode(doc, {.stopAtParagraphs = true, .resume = Resume::FreshInstance}), expected);
    EXPECT_EQ(decode(doc, {.stopAtParagraphs = true}), expected);
}

TEST(Checkpoint, TakenAtOpenRestartsAtTheBody) {
    Bytes doc = dx30(sample_content(12), 5);
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    DxSave atOpen = s.checkpoint();
    EXPECT_EQ(atOpen.savedPos, kBodyStart);
    std::vector<Lines> first = s.read_to_end();
    ASSERT_NE(s.state().rulerPos, 0u);

    // The same instance, after it has read to the end.
    ASSERT_EQ(s.restore(atOpen), 0);
    EXPECT_EQ(s.read_to_end(), first);

    // Another instance opened on the document.
    Session t(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(t.open(), 0);
    ASSERT_EQ(t.restore(atOpen), 0);
    EXPECT_EQ(t.read_to_end(), first);
}

TEST(Checkpoint, CallFromTheBodyStartForgetsAnEarlierRuler) {
    // A checkpoint taken after a ruler, moved back to the body start: the
    // call re-sends no ruler and starts as a fresh one.
    Bytes doc = dx31("|N5DOab|Jcd|J");
    std::vector<Lines> fresh = decode(doc, {.stopAtParagraphs = true});
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    s.read_call();
    DxSave cp = s.checkpoint();
    ASSERT_NE(cp.rulerPos, 0u);
    ASSERT_EQ(s.restore(with_saved_pos(cp, kBodyStart)), 0);
    EXPECT_EQ(s.read_call(), fresh[0]);
}

TEST(Checkpoint, GetThenSetChangesNothing) {
    Bytes doc = dx30(sample_content(12), 7);
    Session twin(doc, {.stopAtParagraphs = true});
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(twin.open(), 0);
    ASSERT_EQ(s.open(), 0);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(s.read_call(), twin.read_call());
    std::vector<uint8_t> buf(DX_SAVE_SIZE);
    VwGetData(buf.data(), s.proc);
    VwSetData(buf.data(), s.proc);
    std::vector<uint8_t> again(DX_SAVE_SIZE);
    VwGetData(again.data(), s.proc);
    EXPECT_EQ(again, buf);
    EXPECT_EQ(s.read_to_end(), twin.read_to_end());
}

TEST(Checkpoint, RestoresInAnyOrder) {
    // Checkpoints taken at every stop, with the call each is followed by,
    // restored in reverse order into one instance that has read to the end.
    Bytes doc = dx30(sample_content(15), 6);
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    std::vector<DxSave> cps;
    std::vector<Lines> next;
    do {
        cps.push_back(s.checkpoint());
        next.push_back(s.read_call());
    } while (s.rec.endBreaks == 0 && next.size() < 1000);
    ASSERT_GT(cps.size(), 10u);

    Session t(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(t.open(), 0);
    t.read_to_end();
    for (size_t i = cps.size(); i-- > 0;) {
        ASSERT_EQ(t.restore(cps[i]), 0);
        EXPECT_EQ(t.read_call(), next[i]) << "checkpoint " << i;
    }
}

TEST(Checkpoint, GenerationIsNotPartOfTheCheckpoint) {
    // A checkpoint carries no generation: the instance restored from it
    // decodes with the generation its own open found.
    Bytes body = bytes("A\0xyz"sv);
    Session s31(doc_raw(kMark31, body));
    Session s30(doc_raw(kMark30, body));
    ASSERT_EQ(s31.open(), 0);
    ASSERT_EQ(s30.open(), 0);
    DxSave cp = s31.checkpoint();
    ASSERT_EQ(s30.restore(cp), 0);
    EXPECT_EQ(text_of(flat(s30.read_to_end())), "xyz");
}

TEST(Section, CallsSoSectionOnceWhateverItReturns) {
    for (int32_t answer : {0, 1, -1, 12345}) {
        Session s(dx30("abc"));
        ASSERT_EQ(s.open(), 0);
        s.rec.sectionResult = answer;
        DxSave before = s.state();
        uint32_t pos = s.pos();
        s.file().clear_log();
        EXPECT_EQ(s.section(), 0) << answer;
        EXPECT_EQ(s.rec.lines(), Lines{so::section()}) << answer;
        EXPECT_EQ(s.rec.badUserWords, 0);
        expect_same_state(before, s.state());
        EXPECT_EQ(s.pos(), pos);
        EXPECT_EQ(s.file().log, Lines{});
    }
}

TEST(Section, WithNoRoutineReturnsZero) {
    Session s(dx30("abc"));
    ASSERT_EQ(s.open(), 0);
    VwSetSoRtn(SO_SECTION, nullptr, s.proc);
    EXPECT_EQ(s.section(), 0);
    EXPECT_EQ(s.rec.lines(), Lines{});
}

// Every feeding of a document must give the calls of the reference feeding:
// a straight pass for the host read sizes, and stopping at each paragraph
// end in one instance for the resumed feedings.
struct DocCase {
    const char *name;
    Bytes doc;
};

void PrintTo(const DocCase &c, std::ostream *os) {
    *os << c.name << " (" << c.doc.size() << " bytes)";
}

class Feeding : public ::testing::TestWithParam<DocCase> {};

TEST_P(Feeding, HostReadSizesDoNotChangeTheOutput) {
    const Bytes &doc = GetParam().doc;
    std::vector<Lines> straight = decode(doc);
    ASSERT_EQ(straight.size(), 1u);
    for (uint32_t chunk : {1u, 7u, 2047u, 2048u}) {
        EXPECT_EQ(decode(doc, {.hostChunk = chunk}), straight) << "host reads of " << chunk;
    }
    std::vector<Lines> stopping = decode(doc, {.stopAtParagraphs = true});
    EXPECT_EQ(decode(doc, {.hostChunk = 7, .stopAtParagraphs = true}), stopping);
}

TEST_P(Feeding, ResumingThroughCheckpointsGivesTheSameCalls) {
    const Bytes &doc = GetParam().doc;
    std::vector<Lines> reference = decode(doc, {.stopAtParagraphs = true});
    ASSERT_GT(reference.size(), 5u);
    for (uint32_t chunk : {1u, 7u, UINT32_MAX}) {
        EXPECT_EQ(
            decode(doc,
                   {.hostChunk = chunk, .stopAtParagraphs = true, .resume = Resume::FreshInstance}),
            reference)
            << "fresh instance, host reads of " << chunk;
        EXPECT_EQ(
            decode(doc, {.hostChunk = chunk, .stopAtParagraphs = true, .resume = Resume::Rebind}),
            reference)
            << "rebound, host reads of " << chunk;
    }
}

TEST_P(Feeding, StoppingAtParagraphsDeliversTheSameText) {
    // Each call re-reads the last ruler from far back and comes back; the
    // record framing must be where it was, or the text would differ.
    const Bytes &doc = GetParam().doc;
    std::string straight = text_of(flat(decode(doc)));
    ASSERT_GT(straight.size(), 100u);
    EXPECT_EQ(text_of(flat(decode(doc, {.stopAtParagraphs = true}))), straight);
}

INSTANTIATE_TEST_SUITE_P(Docs, Feeding,
                         ::testing::Values(DocCase{"Dx30SmallRecords", dx30(sample_content(40), 5)},
                                           DocCase{"Dx30LargeRecords",
                                                   dx30(sample_content(120), 700)},
                                           DocCase{"Dx30OneRecord", dx30(sample_content(60))},
                                           DocCase{"Dx31Lines", dx31(sample_content(40), 9)},
                                           DocCase{"Dx31NoLineEnds", dx31(sample_content(120))}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
