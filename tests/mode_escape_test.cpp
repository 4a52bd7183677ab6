// Mode escapes ("{" and a code byte 34..43), in and out of the tab context:
// the attribute calls, the flags and modes they leave in the checkpoint
// record, and the two-byte look-ahead of codes 41 and 43, which gives its
// bytes back exactly across records and line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

namespace so = dxt::so;
using dxt::seq;

// The fields of the checkpoint record that the mode escapes write.
struct Modes {
    int attr2 = 0, attr4 = 0, attr11 = 0, attr10 = 0;
    int mode39 = 0, modeBits = 0, lookAhead = 0, align = 0;
    bool operator==(const Modes &) const = default;
};

Modes modes_of(const DxSave &s) {
    return {s.attr2On,  s.attr4On,  s.attr11On,       s.attr10On,
            s.mode39On, s.modeBits, s.lookAheadState, s.curAlign};
}

void PrintTo(const Modes &m, std::ostream *os) {
    *os << "{attr2 " << m.attr2 << ", attr4 " << m.attr4 << ", attr11 " << m.attr11 << ", attr10 "
        << m.attr10 << ", mode39 " << m.mode39 << ", modeBits " << m.modeBits << ", lookAhead "
        << m.lookAhead << ", align " << m.align << "}";
}

Modes with(void (*set)(Modes &)) {
    Modes m;
    set(m);
    return m;
}

struct EscapeCase {
    const char *name;
    std::string content;
    Lines expected;  // before the end of the document
    Modes after;
};

class ModeEscapes : public DecoderTest,
                    public ::testing::WithParamInterface<std::tuple<EscapeCase, Gen, size_t>> {};

TEST_P(ModeEscapes, CallsAndState) {
    const auto &[c, gen, cut] = GetParam();
    Session s(doc(gen, c.content, cut));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(dxt::flat(s.read_to_end()), seq(c.expected, so::brk(2)));
    EXPECT_EQ(modes_of(s.state()), c.after);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, ModeEscapes,
    ::testing::Combine(
        ::testing::Values(
            EscapeCase{"Attr2On", "{#", {so::attr(2, 1)}, with([](Modes &m) { m.attr2 = 1; })},
            EscapeCase{"Attr2OnOff", "{#{\"", {so::attr(2, 1), so::attr(2, 0)}, {}},
            EscapeCase{"OffWhenAlreadyOff", "{\"{$", {so::attr(2, 0), so::attr(4, 0)}, {}},
            EscapeCase{"OnTwice", "{%{%", {so::attr(4, 1), so::attr(4, 1)}, with([](Modes &m) { m.attr4 = 1; })},
            EscapeCase{"Attr4OnOff", "{%{$", {so::attr(4, 1), so::attr(4, 0)}, {}},
            EscapeCase{"Mode39On", "{'", {}, with([](Modes &m) { m.mode39 = 1, m.modeBits = DX_MODE_BIT_39; })},
            EscapeCase{"Mode39OnOff", "{'{&", {}, {}},
            EscapeCase{"Attr11LooksAheadAndGivesBack", "{)ab", seq(so::attr(11, 1), so::text("ab")),
                       with([](Modes &m) { m.attr11 = 1; })},
            EscapeCase{"Attr11OnOff", "{){(", {so::attr(11, 1), so::attr(11, 0)}, {}},
            EscapeCase{"Attr10LooksAheadAndGivesBack", "{+ab", seq(so::attr(10, 1), so::text("ab")),
                       with([](Modes &m) { m.attr10 = 1; })},
            EscapeCase{"Attr10OnOff", "{+{*", {so::attr(10, 1), so::attr(10, 0)}, {}},
            EscapeCase{"Attr11AtTheEnd", "{)", {so::attr(11, 1)}, with([](Modes &m) { m.attr11 = 1; })},
            EscapeCase{"Attr10AtTheEnd", "x{+", {so::chr('x'), so::attr(10, 1)}, with([](Modes &m) { m.attr10 = 1; })},
            // "|J" after code 43 is consumed: alignment 3, no paragraph end.
            EscapeCase{"Alignment3", "{+|Jx", {so::align(3), so::chr('x')},
                       with([](Modes &m) { m.lookAhead = DX_LOOK_CENTRED, m.align = 3; })},
            EscapeCase{"Alignment3NotSentTwice", "{+|J{+|Jx", {so::align(3), so::chr('x')},
                       with([](Modes &m) { m.lookAhead = DX_LOOK_CENTRED, m.align = 3; })},
            EscapeCase{"Alignment3OffCodeSwallowed", "{+|Jx{*y{*", seq(so::align(3), so::text("xy"), so::attr(10, 0)),
                       with([](Modes &m) { m.align = 3; })},
            // Code 40 in state 3 switches attribute 11 off as usual.
            EscapeCase{"Attr11OffInState3", "{+|Ja{(b", {so::align(3), so::chr('a'), so::attr(11, 0), so::chr('b')},
                       with([](Modes &m) { m.lookAhead = DX_LOOK_CENTRED, m.align = 3; })},
            // "|L" after code 43 is given back and then ignored.
            EscapeCase{"SilencedKeywordControls", "{+|Lab|L{*c{*", seq(so::text("abc"), so::attr(10, 0)), {}},
            EscapeCase{"OtherControlAfterCode43", "{+|Kx", {so::attr(10, 1), so::chr('x')},
                       with([](Modes &m) { m.attr10 = 1; })},
            // Code 41 and "|L": the keyword command reads a look-ahead that is
            // no command, and the bytes after it are decoded as usual.
            EscapeCase{"KeywordAnnouncement", "{)|Lxy", so::text("xy"), with([](Modes &m) { m.lookAhead = DX_LOOK_SILENCED; })},
            EscapeCase{"Attr11OffInState2", "{)|Lx{(z", {so::chr('x'), so::attr(11, 0), so::chr('z')},
                       with([](Modes &m) { m.lookAhead = DX_LOOK_SILENCED; })},
            EscapeCase{"OtherCodesChangeNothing", "{!a{,b{zc{\x7F" "d", so::text("abcd"), {}},
            // After a tab: code 35 is only noted, and the tab form of code 38
            // clears the noted attribute silently and ends the tab context.
            EscapeCase{"NotedAttr2ThenTabContextEnds", "|I{#a{&{#b",
                       {so::special(1), so::chr('a'), so::attr(2, 1), so::chr('b')},
                       with([](Modes &m) { m.attr2 = 1; })},
            EscapeCase{"NotedAttr2ClearsAttr2Silently", "{#a|I{#{&b",
                       {so::attr(2, 1), so::chr('a'), so::special(1), so::chr('b')}, {}},
            EscapeCase{"Attr2OffActsAfterATab", "|Ia{#{\"b", {so::special(1), so::chr('a'), so::attr(2, 0), so::chr('b')},
                       {}},
            EscapeCase{"Attr4OnActsAfterATab", "|I{%", {so::attr(4, 1), so::special(1)},
                       with([](Modes &m) { m.attr4 = 1; })},
            EscapeCase{"Mode39AfterATabSetsBit1", "|Ix{'", {so::special(1), so::chr('x')},
                       with([](Modes &m) { m.mode39 = 1, m.modeBits = DX_MODE_BIT_39_TAB; })},
            EscapeCase{"Mode39OffAfterATabKeepsBit0", "{'|I{&x", {so::special(1), so::chr('x')},
                       with([](Modes &m) { m.modeBits = DX_MODE_BIT_39; })},
            EscapeCase{"Mode39OutsideAfterTabContextEnds", "|Ix{'{&{'", {so::special(1), so::chr('x')},
                       with([](Modes &m) { m.mode39 = 1, m.modeBits = DX_MODE_BIT_39; })}),
        ::testing::Values(Gen::Dx30, Gen::Dx31), ::testing::Values(size_t{0}, size_t{1}, size_t{2})),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + gen_name(std::get<1>(info.param)) + "Cut" +
               std::to_string(std::get<2>(info.param));
    });
// clang-format on

TEST_F(DecoderTest, ModeEscape_NotedAttr2IsForgottenAtTheNextCall) {
    // The note made by "{#" after a tab does not survive the call: the tab
    // form of "{&" in the next call leaves attribute 2 on.
    auto calls = run_calls(doc(Gen::Dx30, "{#|I{#|J|I{&|Jx"), stop_at_paragraphs);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], seq(so::attr(2, 1), so::special(1), so::brk(1)));
    EXPECT_EQ(calls[1], seq(so::attr(2, 1), so::special(1), so::brk(1)));
    EXPECT_EQ(calls[2], seq(so::attr(2, 1), so::chr('x'), so::brk(2)));
}

TEST_F(DecoderTest, ModeEscape_TabContextLastsForTheRestOfTheCall) {
    // Paragraph ends do not end the tab context; a new call does.
    auto calls = run_calls(doc(Gen::Dx31, "|I|Ja{#|Jb|Jc{#"),
                           [](int32_t kind, int n) { return kind == 1 && n == 2; });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], seq(so::special(1), so::brk(1), so::chr('a'), so::brk(1)));
    EXPECT_EQ(calls[1], seq(so::chr('b'), so::brk(1), so::chr('c'), so::attr(2, 1), so::brk(2)));
}

// Direct calls of dx_check_mode on an opened document.
class CheckMode : public DecoderTest {
  protected:
    void open(const Bytes &d) {
        s_ = std::make_unique<Session>(d);
        ASSERT_EQ(s_->open(), 0);
    }
    int32_t check(int32_t code, uint8_t tabSeen = 0) {
        tab_ = tabSeen;
        return dx_check_mode(code, &tab_, s_->stream, s_->proc);
    }
    int next() { return dxgetc(s_->stream, s_->proc); }
    Lines calls() { return s_->rec.take(); }
    DxSave state() { return s_->state(); }
    Session &s() { return *s_; }

    std::unique_ptr<Session> s_;
    uint8_t tab_ = 0;
};

TEST_F(CheckMode, ResultAndLow8Bits) {
    open(doc(Gen::Dx30, "ab"));
    for (int32_t code = 34; code <= 43; ++code) {
        if (code == 41 || code == 43) continue;  // they look ahead, below
        EXPECT_EQ(check(code), 1) << code;
    }
    calls();
    for (int32_t code : {-1, 0, 33, 44, 0x7B, 0xFF, 0x100 + 33}) {
        EXPECT_EQ(check(code), 0) << code;
    }
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(s().pos(), 118u) << "nothing is read";
    // Only the low 8 bits count: 0x123 is code 35.
    EXPECT_EQ(check(0x100 + 35), 1);
    EXPECT_EQ(calls(), (Lines{so::attr(2, 1)}));
    EXPECT_EQ(next(), 'a');
}

TEST_F(CheckMode, KeywordAnnouncementAndItsOffCode) {
    open(doc(Gen::Dx30, "|Lab"));
    EXPECT_EQ(check(41), 1);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(state().lookAheadState, DX_LOOK_KEYWORD);
    EXPECT_EQ(state().attr11On, 0);
    // Code 42 in state 1 switches attribute 10 off as usual.
    check(42);
    EXPECT_EQ(calls(), (Lines{so::attr(10, 0)}));
    EXPECT_EQ(state().lookAheadState, DX_LOOK_KEYWORD);
    // Code 40 in state 1 is swallowed, once.
    check(40);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(state().lookAheadState, DX_LOOK_NONE);
    check(40);
    EXPECT_EQ(calls(), (Lines{so::attr(11, 0)}));
    EXPECT_EQ(next(), '|');
    EXPECT_EQ(next(), 'L');
}

TEST_F(CheckMode, SilencingAnnouncementAndItsOffCode) {
    open(doc(Gen::Dx31, "|L"));
    check(43);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(state().lookAheadState, DX_LOOK_SILENCED);
    EXPECT_EQ(state().attr10On, 0);
    check(40);  // state 2: attribute 11 off as usual
    EXPECT_EQ(calls(), (Lines{so::attr(11, 0)}));
    check(42);
    check(42);
    EXPECT_EQ(calls(), (Lines{so::attr(10, 0)}));
    EXPECT_EQ(state().lookAheadState, DX_LOOK_NONE);
    EXPECT_EQ(next(), '|');
}

TEST_F(CheckMode, TabContext) {
    open(doc(Gen::Dx30, ""));
    check(35);
    EXPECT_EQ(calls(), (Lines{so::attr(2, 1)}));
    // Noted only: no call, attribute 2 stays on.
    check(35, 1);
    EXPECT_EQ(tab_, 1);
    EXPECT_EQ(calls(), Lines{});
    EXPECT_EQ(state().attr2On, 1);
    // Mode 39 in the tab context sets bit 1 and keeps the context.
    check(39, 1);
    EXPECT_EQ(tab_, 1);
    EXPECT_EQ(state().modeBits, DX_MODE_BIT_39_TAB);
    EXPECT_EQ(state().mode39On, 1);
    check(39, 0);
    EXPECT_EQ(state().modeBits, (DX_MODE_BIT_39 | DX_MODE_BIT_39_TAB));
    // Outside the tab context 38 clears bit 0 only.
    check(38, 0);
    EXPECT_EQ(state().modeBits, DX_MODE_BIT_39_TAB);
    EXPECT_EQ(state().mode39On, 0);
    EXPECT_EQ(state().attr2On, 1) << "the note is acted on only in the tab context";
    // In the tab context: bit 1, the context and the noted attribute go.
    check(38, 1);
    EXPECT_EQ(tab_, 0);
    EXPECT_EQ(state().modeBits, 0);
    EXPECT_EQ(state().attr2On, 0);
    EXPECT_EQ(calls(), Lines{});
    // The note was used up.
    check(35);
    check(38, 1);
    EXPECT_EQ(state().attr2On, 1);
}

// The look-ahead gives its two bytes back whatever lies between them.
struct LookAheadCase {
    const char *name;
    Bytes document;
    int before;  // content bytes taken before the escape's code
};

class LookAhead : public CheckMode, public ::testing::WithParamInterface<LookAheadCase> {};

TEST_P(LookAhead, GivesBothBytesBack) {
    const LookAheadCase &c = GetParam();
    for (int32_t code : {41, 43}) {
        open(c.document);
        for (int i = 0; i < c.before; ++i) next();
        const DxSave st = state();
        const uint32_t pos = s().pos();
        check(code);
        EXPECT_EQ(calls(), (Lines{so::attr(code == 41 ? 11 : 10, 1)}));
        EXPECT_EQ(s().pos(), pos) << "code " << code;
        EXPECT_EQ(state().recCount, st.recCount) << "code " << code;
        EXPECT_EQ(next(), 'a');
        EXPECT_EQ(next(), 'b');
        EXPECT_EQ(next(), 'c');
        EXPECT_EQ(next(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framing, LookAhead,
    ::testing::Values(
        LookAheadCase{"OneRecord", doc30_records({"x)abc"}), 2},
        LookAheadCase{"AcrossTwoRecords", doc30_records({"x)a", "bc"}), 2},
        LookAheadCase{"BothBytesInRecordsOfTheirOwn", doc30_records({"x)", "a", "bc"}), 2},
        LookAheadCase{"AtTheStartOfTheBody", doc30_records({"a", "b", "c"}), 0},
        LookAheadCase{"AcrossALineEnd", dxt::dx31("x)abc", 3), 2},
        LookAheadCase{"LineEndFirst", doc_body(Gen::Dx31, dxt::bytes("x)\r\nab\r\nc")), 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CheckMode, LookAheadAtTheEndOfTheData) {
    open(doc30_records({"x)"}));
    next();
    next();
    check(41);
    EXPECT_EQ(calls(), (Lines{so::attr(11, 1)}));
    EXPECT_EQ(state().recCount, 0);
    EXPECT_EQ(s().pos(), 122u);
    EXPECT_EQ(next(), -1);

    open(doc30_records({"x)", "a"}));
    next();
    next();
    check(43);
    EXPECT_EQ(calls(), (Lines{so::attr(10, 1)}));
    EXPECT_EQ(next(), 'a');
    EXPECT_EQ(next(), -1);
}

struct ParagraphEndCase {
    const char *name;
    Bytes document;
};

class ConsumedParagraphEnd : public CheckMode,
                             public ::testing::WithParamInterface<ParagraphEndCase> {};

TEST_P(ConsumedParagraphEnd, Alignment3AndTheByteAfterJ) {
    open(GetParam().document);
    check(43);
    EXPECT_EQ(calls(), (Lines{so::align(3)}));
    EXPECT_EQ(state().curAlign, 3);
    EXPECT_EQ(state().lookAheadState, DX_LOOK_CENTRED);
    EXPECT_EQ(next(), 'z');
    EXPECT_EQ(next(), -1);
}

INSTANTIATE_TEST_SUITE_P(Framing, ConsumedParagraphEnd,
                         ::testing::Values(ParagraphEndCase{"OneRecord", doc30_records({"|Jz"})},
                                           ParagraphEndCase{"AcrossRecords",
                                                            doc30_records({"|", "Jz"})},
                                           ParagraphEndCase{"AcrossALineEnd", dxt::dx31("|Jz", 1)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CheckMode, Alignment3WhenAlreadySet) {
    open(doc(Gen::Dx30, "|J|Jz"));
    check(43);
    check(43);
    EXPECT_EQ(calls(), (Lines{so::align(3)}));
    EXPECT_EQ(next(), 'z');
}

}  // namespace
}  // namespace dxdec
