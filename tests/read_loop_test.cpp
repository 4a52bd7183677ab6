// The read loop: what one VwStreamRead call sends, from its set-up (the
// ruler and the attributes in force) through plain text to the end of the
// document, and how the host's SoBreak answers end a call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

using namespace std::string_literals;
namespace so = dxt::so;
using dxt::seq;

class ReadLoopGen : public DecoderTest, public ::testing::WithParamInterface<Gen> {};

TEST_P(ReadLoopGen, EmptyBodyEndsAtOnce) {
    Session s(doc(GetParam(), ""));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.read_call(), (Lines{so::brk(2)}));
    // A call made at the end of the data: exactly one end again.
    EXPECT_EQ(s.read_call(), (Lines{so::brk(2)}));
}

TEST_P(ReadLoopGen, ParagraphEndGoesOnWhenTheHostAnswers0) {
    EXPECT_EQ(run(doc(GetParam(), "Hi|Jyou")),
              seq(so::text("Hi"), so::brk(1), so::text("you"), so::brk(2)));
}

TEST_P(ReadLoopGen, ParagraphEndEndsTheCallWhenTheHostAnswers1) {
    auto calls = run_calls(doc(GetParam(), "Hi|Jyou"), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], seq(so::text("Hi"), so::brk(1)));
    EXPECT_EQ(calls[1], seq(so::text("you"), so::brk(2)));
}

TEST_P(ReadLoopGen, OnlyTheAnswer1EndsACall) {
    for (int32_t answer : {0, 2, -1, 0x10001}) {
        auto calls =
            run_calls(doc(GetParam(), "a|Jb|Jc"), [answer](int32_t, int) { return answer; });
        EXPECT_EQ(calls.size(), 1u) << "answer " << answer;
        EXPECT_EQ(dxt::flat(calls), seq(so::text("a"), so::brk(1), so::text("b"), so::brk(1),
                                        so::text("c"), so::brk(2)));
    }
}

TEST_P(ReadLoopGen, EndOfDocumentEndsTheCallWhateverTheAnswer) {
    Session s(doc(GetParam(), "a"));
    ASSERT_EQ(s.open(), 0);
    s.rec.onBreak = [](int32_t, int) { return 1; };
    EXPECT_EQ(s.read_call(), seq(so::text("a"), so::brk(2)));
    s.rec.onBreak = [](int32_t, int) { return 0; };
    EXPECT_EQ(s.read_call(), (Lines{so::brk(2)}));
}

TEST_P(ReadLoopGen, EmptyBreakSlotEndsEachCallAtAParagraphEnd) {
    // SODummy stands in for SoBreak: it answers 1 to kind 1.
    Session s(doc(GetParam(), "a|Jb"));
    ASSERT_EQ(s.open(), 0);
    VwSetSoRtn(SO_BREAK, nullptr, s.proc);
    EXPECT_EQ(s.read_call(), so::text("a"));
    EXPECT_EQ(s.read_call(), so::text("b"));
    EXPECT_EQ(s.read_call(), Lines{});
}

TEST_P(ReadLoopGen, EndMarker) {
    const Gen g = GetParam();
    // A single 0xFF is dropped; two end the document.
    EXPECT_EQ(run(doc(g,
                      "A\xFF"
                      "B")),
              seq(so::text("AB"), so::brk(2)));
    EXPECT_EQ(run(doc(g, "A\xFF")), seq(so::text("A"), so::brk(2)));
    EXPECT_EQ(run(doc(g, "A\xFF|Jb")), seq(so::text("A"), so::brk(1), so::text("b"), so::brk(2)));
    EXPECT_EQ(run(doc(g, "\xFF\xFF")), (Lines{so::brk(2)}));

    // The call ends without reading "B"; a further call decodes after the
    // marker.
    Session s(doc(g,
                  "A\xFF\xFF"
                  "B"));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.read_call(), seq(so::text("A"), so::brk(2)));
    EXPECT_EQ(s.read_call(), seq(so::text("B"), so::brk(2)));
}

TEST_P(ReadLoopGen, TextBytesDeliveredUnchanged) {
    std::string content = " a ~";
    for (int c = 0x7D; c <= 0xFE; ++c) content += static_cast<char>(c);
    EXPECT_EQ(run(doc(GetParam(), content)), seq(so::text(content), so::brk(2)));
}

INSTANTIATE_TEST_SUITE_P(Generations, ReadLoopGen, ::testing::Values(Gen::Dx30, Gen::Dx31),
                         [](const auto &info) { return std::string(gen_name(info.param)); });

TEST_F(DecoderTest, ReadLoop_ControlBytesNeverReachTheHost) {
    std::string content = "a";
    for (int c = 0; c < 0x20; ++c) content += static_cast<char>(c);
    content += "b";
    EXPECT_EQ(run(doc(Gen::Dx30, content)), seq(so::text("ab"), so::brk(2)));
}

TEST_F(DecoderTest, ReadLoop_LeadingSpacesDroppedInMode39) {
    EXPECT_EQ(run(doc(Gen::Dx30, "{'  ab")), seq(so::text("ab"), so::brk(2)));
    EXPECT_EQ(run(doc(Gen::Dx30, "{'a  b")), seq(so::text("a  b"), so::brk(2)));
    // Mode 39 in the tab context (bit 1) drops them too.
    EXPECT_EQ(run(doc(Gen::Dx31, "|I{'|J  a")),
              seq(so::special(1), so::brk(1), so::text("a"), so::brk(2)));
}

// Text whose records or lines end anywhere, read by hosts of any read size:
// the framing never shows, and the space rule and the word end of mode 39
// follow the text across it.
TEST_F(DecoderTest, ReadLoop_PlainTextAcrossRecordsAndLineEnds) {
    struct Case {
        std::string content;
        Lines expected;
    };
    const std::string prose =
        "The quick brown fox - jumps over the lazy dog; 0123456789 ~}\x7F\x80\xA0\xFE!";
    const Case cases[] = {
        {prose + "|J" + prose, seq(so::text(prose), so::brk(1), so::text(prose), so::brk(2))},
        // Leading spaces dropped, the last byte other than a space decides
        // the word end: none after "-", one after "x ".
        {"{'   ab - cd-|J  x |Jy", seq(so::text("ab - cd-"), so::chr(' '), so::text("x "),
                                       so::special(3), so::chr(' '), so::chr('y'), so::brk(2))},
        {"\x01\x7F\x80 \xFE\x1Fz  \x02", seq(so::chr(0x7F), so::chr(0x80), so::chr(' '),
                                             so::chr(0xFE), so::text("z  "), so::brk(2))},
        {"ab\xFF"
         "cd\xFF\xFF"
         "ef",
         seq(so::text("abcd"), so::brk(2))},
    };
    for (const Case &c : cases) {
        for (Gen gen : {Gen::Dx30, Gen::Dx31}) {
            for (size_t cut = 0; cut <= 9; ++cut) {
                for (uint32_t chunk : {1u, 3u, 2048u}) {
                    EXPECT_EQ(dxt::flat(run_calls(doc(gen, c.content, cut), {}, chunk)), c.expected)
                        << gen_name(gen) << " cut " << cut << " host reads of " << chunk << " for "
                        << testing::PrintToString(c.content);
                }
            }
        }
    }
}

TEST_F(DecoderTest, ReadLoop_ModeBitsClearedAtEveryCall) {
    // "{'" sets mode 39 outside the tab context (bit 0); "{&" after the tab
    // clears mode 39 but leaves bit 0, so the paragraph ends with a break.
    // The next call starts with the mode bits clear: its spaces are sent.
    auto calls = run_calls(doc(Gen::Dx30, "{'a|I{&  b|J  c"), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0],
              seq(so::text("a"), so::special(1), so::text("  b"), so::special(3), so::brk(1)));
    EXPECT_EQ(calls[1], seq(so::text("  c"), so::brk(2)));
}

TEST_F(DecoderTest, ReadLoop_CallStartsWithTheRulerThenTheAttributes) {
    // Switched on in the order 10, 11, 4, 2; announced 2, 4, 11, 10.
    auto calls = run_calls(doc(Gen::Dx30, "|N5DO{+{){%{#ab|Jcd", 4), stop_at_paragraphs);
    const Lines ruler = {so::spacing(240), so::tabs_begin(), so::tabs_end(), so::margins(),
                         so::indents(720, 0, 720)};
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], seq(ruler, so::attr(10, 1), so::attr(11, 1), so::attr(4, 1), so::attr(2, 1),
                            so::text("ab"), so::brk(1)));
    EXPECT_EQ(calls[1], seq(ruler, so::attr(2, 1), so::attr(4, 1), so::attr(11, 1), so::attr(10, 1),
                            so::text("cd"), so::brk(2)));
}

TEST_F(DecoderTest, ReadLoop_AttributesThatAreOffAreNotAnnounced) {
    auto calls = run_calls(doc(Gen::Dx31, "{#{%{\"a|Jb|Jc"), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], seq(so::attr(4, 1), so::text("b"), so::brk(1)));
    EXPECT_EQ(calls[2], seq(so::attr(4, 1), so::text("c"), so::brk(2)));
}

// A checkpoint taken after a ruler has been met, restored with its position
// changed: a call that starts at the body forgets the ruler, one that starts
// at 0 does not send it, any other sends it first.
class ReadLoopStart : public DecoderTest {
  protected:
    // A DX 3.1 document whose header is printable text only, so that a call
    // that starts at 0 delivers it as text.
    static Bytes document() {
        Bytes d(118, 'w');
        d[0] = 'W';
        for (char c : "ab|J|N5DOcd|Jef"s) d.push_back(static_cast<uint8_t>(c));
        return d;
    }
    // The checkpoint after the second call, which met the ruler.
    static DxSave after_ruler() {
        Session s(document(), dxt::SessionOptions{UINT32_MAX, true});
        EXPECT_EQ(s.open(), 0);
        s.read_call();
        EXPECT_EQ(s.read_call(), seq(ruler(), so::text("cd"), so::brk(1)));
        return s.checkpoint();
    }
    static Lines ruler() {
        return {so::spacing(240), so::tabs_begin(), so::tabs_end(), so::margins(),
                so::indents(720, 0, 720)};
    }
    static Lines first_call_from(uint32_t pos, DxSave *after = nullptr) {
        DxSave cp = after_ruler();
        EXPECT_EQ(cp.rulerPos, 124u);
        cp.savedPos = pos;
        Session s(document(), dxt::SessionOptions{UINT32_MAX, true});
        EXPECT_EQ(s.open(), 0);
        EXPECT_EQ(s.restore(cp), 0);
        Lines out = s.read_call();
        if (after != nullptr) *after = s.state();
        return out;
    }
};

TEST_F(ReadLoopStart, ElsewhereTheRulerComesFirst) {
    EXPECT_EQ(first_call_from(after_ruler().savedPos), seq(ruler(), so::text("ef"), so::brk(2)));
}

TEST_F(ReadLoopStart, AtTheBodyTheRulerIsForgotten) {
    DxSave after;
    EXPECT_EQ(first_call_from(118, &after), seq(so::text("ab"), so::brk(1)));
    EXPECT_EQ(after.rulerPos, 0u);
}

TEST_F(ReadLoopStart, AtPosition0NoRulerIsSent) {
    std::string header = "W" + std::string(117, 'w');
    EXPECT_EQ(first_call_from(0), seq(so::text(header), so::text("ab"), so::brk(1)));
}

}  // namespace
}  // namespace dxdec
