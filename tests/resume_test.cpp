// The resume property over whole documents that mix rulers, attributes,
// modes, tabs and indent tabs: a host that stops at every paragraph end,
// takes a checkpoint and restores it in a fresh instance gets from that
// instance's next read call exactly what the uninterrupted instance sends in
// its own; any host read size gives the calls of one straight pass; and a
// checkpoint of garbage bytes never takes the filter outside the document.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <iterator>
#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

using namespace std::string_literals;

struct Document {
    const char *name;
    std::string content;
};

const std::vector<Document> &documents() {
    static const std::vector<Document> docs = {
        {"RulersAndAttributes",
         "|N5D4?E10C20CO"
         "Intro {#bold{\" text|J"
         "{)under{( and {+over{*|J"
         "{%carried over|Jseveral|Jparagraphs{$ off|J"
         "{+|Jcentred|Jafter|J"
         "|N3F8H:AO"
         "new ruler{#|J"
         "still on{\"|J"
         "|N20J5KOnarrow|Jend"},
        {"ModesAndIndentTabs",
         "|N1D5C:C?COplain|I tab  text|J"
         "|I{'|J"
         "|Ia|Ib  c|J"
         "first|I second|I third|J"
         "no tab here|J"
         "|I{#x{&{#y|J"
         "  spaces|J"
         "{'joined|J lines|J{&"
         "{'|I{&word|Jword-|J"
         "last"},
        {"ControlsAndFillers",
         "{#|N@\0"
         "5DO"
         "a|@\0Jb|\r\nJc|@Jd|Me|Kf||g|J"s
         "{@\0%x{@y{zz|J"s
         "|I{%t{$|J"
         "\x80\xFE\x7F|J"
         "one\xFFtwo|J"
         "{+|Kafter|J"
         "{)|Kx{(|J"
         "tail{\""},
        {"FunctionsAndKeywords",
         "|N5D4?EOstart|H 2dM|H 3|;M|H 4qM|J"
         "a|H #3|Mhidden|J|N9DO{#|H $3|Mb|J"
         "{)|L{(horizontal_pitch 12|L|Lafter{*|J"
         "{)|L{(vertical_pitch 8|Lspaced|J"
         "{)|L{(JUSTIFY_ON|Ljustified|J"
         "|L special|H  Mx|H{% 1y{$|J"
         "{+|L|Lquiet{*|Lloud|J"
         "|H #4|Mnot hidden|J"
         "{'|I{&word|H 2eM|J"
         "|H #3|Mrunning|J|Jto the end"},
    };
    return docs;
}

// The bytes of each document in each framing: DX 3.0 in one record and in
// records of 1, 3 and 7 bytes (sequences straddle records), DX 3.1 in one
// line and in lines of 3 and 7 bytes.
struct Framed {
    std::string name;
    Bytes bytes;
};

std::vector<Framed> framings() {
    std::vector<Framed> out;
    for (const Document &d : documents()) {
        for (size_t cut : {0, 1, 3, 7}) {
            out.push_back({std::string(d.name) + "Dx30Cut" + std::to_string(cut),
                           doc(Gen::Dx30, d.content, cut)});
        }
        // DX 3.1 bodies end their lines in CR and one byte: the document
        // with CR in its content is DX 3.0 only.
        if (d.content.find('\r') != std::string::npos) continue;
        for (size_t cut : {0, 3, 7}) {
            out.push_back({std::string(d.name) + "Dx31Cut" + std::to_string(cut),
                           doc(Gen::Dx31, d.content, cut)});
        }
    }
    return out;
}

class Resume : public DecoderTest, public ::testing::WithParamInterface<Framed> {};

TEST_P(Resume, FreshInstanceFromEveryStopMakesTheSameNextCall) {
    const Bytes &d = GetParam().bytes;
    Session ref(d, dxt::SessionOptions{UINT32_MAX, true});
    ASSERT_EQ(ref.open(), 0);
    const uint32_t chunks[] = {1, 7, 2048};
    int calls = 0;
    while (ref.rec.endBreaks == 0 && calls < 1000) {
        // The checkpoint at this stop (the first right after open).
        const DxSave cp = ref.checkpoint();
        const Lines expected = ref.read_call();
        const DxSave expectedAfter = ref.checkpoint();

        Session fresh(d, dxt::SessionOptions{chunks[calls % 3], true});
        ASSERT_EQ(fresh.open(), 0);
        ASSERT_EQ(fresh.restore(cp), 0);
        EXPECT_EQ(fresh.read_call(), expected)
            << "read call " << calls << " from a checkpoint at " << cp.savedPos;
        dxt::expect_same_state(expectedAfter, fresh.checkpoint());
        ++calls;
    }
    EXPECT_GT(calls, 5) << "the document has paragraphs";
    EXPECT_EQ(ref.rec.endBreaks, 1);
}

TEST_P(Resume, EveryFeedingGivesTheCallsOfOneStraightPass) {
    const Bytes &d = GetParam().bytes;
    const auto straight = dxt::decode(d);
    ASSERT_EQ(straight.size(), 1u);
    const auto stopping = dxt::decode(d, {UINT32_MAX, true, dxt::Resume::SameInstance});
    for (uint32_t chunk : {1u, 7u, 2048u}) {
        EXPECT_EQ(dxt::decode(d, {chunk, false, dxt::Resume::SameInstance}), straight)
            << "host reads of " << chunk;
        EXPECT_EQ(dxt::decode(d, {chunk, true, dxt::Resume::SameInstance}), stopping)
            << "host reads of " << chunk;
        EXPECT_EQ(dxt::decode(d, {chunk, true, dxt::Resume::FreshInstance}), stopping)
            << "host reads of " << chunk;
        EXPECT_EQ(dxt::decode(d, {chunk, true, dxt::Resume::Rebind}), stopping)
            << "host reads of " << chunk;
    }
}

TEST_P(Resume, CheckpointsRestoredInAnyOrder) {
    // Every checkpoint of a run, restored later in one more instance in
    // reverse order, still gives the call that followed it.
    const Bytes &d = GetParam().bytes;
    Session ref(d, dxt::SessionOptions{UINT32_MAX, true});
    ASSERT_EQ(ref.open(), 0);
    std::vector<DxSave> cps;
    std::vector<Lines> next;
    while (ref.rec.endBreaks == 0 && cps.size() < 1000) {
        cps.push_back(ref.checkpoint());
        next.push_back(ref.read_call());
    }
    Session other(d, dxt::SessionOptions{5, true});
    ASSERT_EQ(other.open(), 0);
    for (size_t i = cps.size(); i-- > 0;) {
        ASSERT_EQ(other.restore(cps[i]), 0);
        EXPECT_EQ(other.read_call(), next[i]) << "checkpoint " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Resume, ::testing::ValuesIn(framings()),
                         [](const auto &info) { return info.param.name; });

// A checkpoint the host hands back unchecked: random bytes, a ruler
// position anywhere, any record count.  Every run ends with the end of the
// document, and nothing but the installed routines is called (the
// sanitizer build checks the memory).
TEST_F(DecoderTest, Resume_GarbageCheckpointNeverTakesTheFilterOutsideTheDocument) {
    std::mt19937 rng(20261222);
    std::vector<Bytes> docs;
    for (const Framed &f : framings()) docs.push_back(f.bytes);
    const int16_t counts[] = {0, 1, -1, 32767, -32768, 3, -258};
    for (int round = 0; round < 600; ++round) {
        const Bytes &d = docs[static_cast<size_t>(round) % docs.size()];
        DxSave cp;
        auto *raw = reinterpret_cast<uint8_t *>(&cp);
        for (size_t i = 0; i < sizeof cp; ++i) raw[i] = static_cast<uint8_t>(rng());
        const auto size = static_cast<uint32_t>(d.size());
        switch (round % 4) {
            case 0:  // everything random
                break;
            case 1:  // inside the document, counts of every kind
                cp.savedPos = rng() % (size + 4);
                cp.rulerPos = rng() % (size + 4);
                cp.recCount = counts[rng() % std::size(counts)];
                cp.rulerRecCount = counts[rng() % std::size(counts)];
                break;
            case 2:  // a ruler position far outside
                cp.savedPos = 118 + rng() % (size - 117);
                cp.rulerPos = 0xFFFFFFF0u + rng() % 16;
                cp.recCount = static_cast<int16_t>(rng());
                break;
            case 3:  // plausible except for the layout and mode fields
                cp.savedPos = 118 + rng() % (size - 117);
                cp.rulerPos = 118 + rng() % (size - 117);
                cp.recCount = static_cast<int16_t>(rng() % 8);
                cp.rulerRecCount = static_cast<int16_t>(rng() % 8);
                break;
        }
        Session s(d, dxt::SessionOptions{round % 3 == 0 ? 7u : UINT32_MAX, true});
        ASSERT_EQ(s.open(), 0);
        s.set_state(cp);
        s.seek();
        int calls = 0;
        while (s.rec.endBreaks == 0 && calls < 5000) {
            EXPECT_EQ(s.read(), 0);
            ++calls;
        }
        ASSERT_EQ(s.rec.endBreaks, 1)
            << "round " << round << ": no end after " << calls << " read calls";
        ASSERT_FALSE(s.rec.lines().empty());
        EXPECT_EQ(s.rec.lines().back(), dxt::so::brk(2)) << "round " << round;
        EXPECT_EQ(s.rec.badUserWords, 0);
    }
}

}  // namespace
}  // namespace dxdec
