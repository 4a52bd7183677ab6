// The read loop: one call decodes from where the stream stands up to a
// paragraph end that the host stops at, or to the end of the document.
//
// The loop is a scanner over the stream's buffer: the cursor, the bytes
// buffered ahead of it and the record count are held in locals, and each
// text run, lettered control, mode escape and framing pair that lies whole
// among the buffered content bytes is taken from there in one go.  Whatever
// does not (a sequence cut by the buffer's end, a record edge inside a
// control, the rarer controls) goes the byte-at-a-time way of the record
// reader, which gives the same calls and leaves the same state.  The locals
// are written back to the stream and the instance before every call to the
// host and every handler, and read again after, so that a host sees the
// stream and the record count where the byte-at-a-time way would leave
// them.
#include <array>

#include "decoder/dx_codes.h"
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

// Announces the attributes in force, so that a call that resumes from a
// checkpoint gives the host the formatting again.
void announce_attributes(DxProc *p) {
    if (p->save.attr2On) send_attr(p, kAttr2, kOn);
    if (p->save.attr4On) send_attr(p, kAttr4, kOn);
    if (p->save.attr11On) send_attr(p, kAttr11, kOn);
    if (p->save.attr10On) send_attr(p, kAttr10, kOn);
}

// Plain text: bytes below 0x20 (and the end of data at the start of a call)
// are dropped; in mode 39 the spaces before the first other text byte of a
// paragraph are dropped too.
inline void plain_text(DxProc *p, ReadCallState &st, int32_t c) {
    if (c < kFirstTextByte) return;
    if (c == kSpace) {
        if (!st.lineHasText && (p->save.modeBits & kModeBitsAny) != 0) return;
        send_char(p, c);
        return;
    }
    st.lineHasText = 1;
    st.wordPending = (p->save.modeBits & kModeBitText) != 0 && c != kHyphen;
    send_char(p, c);
}

// The bytes a run of plain text may take: 1 for a space and every text
// byte, 0 for a byte that needs the general path (a lead byte, the end
// marker, any byte below 0x20, the generation-3.1 line end among them).
constexpr auto kTextClass = [] {
    std::array<uint8_t, 256> t{};
    for (int b = kFirstTextByte; b < kEndMarkerByte; ++b) t[b] = 1;
    t[kControlLead] = 0;
    t[kModeEscapeLead] = 0;
    return t;
}();

// What the scanner does with a content byte.
enum Lead : uint8_t {
    kLeadText,    // a text byte or a space
    kLeadLow,     // a byte below 0x20: dropped (the 3.1 line end: framing)
    kLeadBar,     // "|": a lettered control
    kLeadBrace,   // "{": a mode escape
    kLeadMarker,  // 0xFF: the end marker, or a dropped byte
};

constexpr auto kLeadClass = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < kFirstTextByte; ++b) t[b] = kLeadLow;
    t[kControlLead] = kLeadBar;
    t[kModeEscapeLead] = kLeadBrace;
    t[kEndMarkerByte] = kLeadMarker;
    return t;
}();

// The scanner's hold on the stream: the stream's cursor and count and the
// instance's record count, as locals.  `count` is the bytes buffered ahead
// of `cur`; at 0 or below nothing is (the stream's count goes below 0 with
// reads at the end of data).  `rec` follows the record count of both
// generations: in 3.0 the content bytes left in the record, in 3.1 the
// count that each step back of the record reader raises.
struct Hold {
    const uint8_t *cur;
    int32_t count;
    int32_t rec;
};

inline Hold hold(const VwCharStream *s, const DxProc *p) {
    return {s->cursor, s->count, p->save.recCount};
}

// The locals back into the stream and the instance.
inline void release(VwCharStream *s, DxProc *p, const Hold &h) {
    s->cursor = const_cast<uint8_t *>(h.cur);
    s->count = static_cast<int16_t>(h.count);
    p->save.recCount = static_cast<int16_t>(h.rec);
}

// Takes `n` content bytes straight from the buffer, as n reads of the
// record reader would.
inline void take(Hold &h, int32_t n, bool framed) {
    h.cur += n;
    h.count -= n;
    if (framed) h.rec -= n;
}

// Whether the next `n` content bytes (n of 1 or 2) are the next `n`
// buffered bytes: buffered, inside the record (3.0), and (3.1) with no
// line end among them after the first, which the caller has looked at.
inline bool direct(const Hold &h, int32_t n, bool framed) {
    if (h.count < n) return false;
    if (framed) return h.rec >= n;
    return n < 2 || h.cur[1] != kLineEnd;
}

// A run of plain text taken straight from the buffer, the common case of
// every document: the same bytes and the same host calls as next_byte and
// plain_text byte by byte, but without the framing test per byte, with the
// cursor in a register, the character routine looked up once, and no
// branch on the spaces, which come at no rhythm a predictor could learn.
// With `lead` set the run begins with the text byte at the cursor, which
// goes to the host as plain_text says (the run proper follows it, as it
// follows plain_text in the general path); otherwise it begins after a
// byte that was dropped.  The framing inside the text is passed over as
// the record reader would pass it: a generation-3.1 line end, a
// generation-3.0 record length.  The run stops in front of the first byte
// that needs the general path and at the end of the buffered bytes.  The
// routine and the user words are read once per run, after the lead byte,
// so a host that changes its routines or user words from inside SoChar
// sees the change from the end of the run on.  A host that asks for the
// position or the record count from inside SoChar gets the values after
// the character it is given, as with no run (`place`); the caller has
// written the hold back to the stream and the instance.
inline void text_run(Hold &h, bool framed, DxProc *p, ReadCallState &st, BufferRun &place,
                     bool lead) {
    // The lead byte, when it goes to the host.
    const uint8_t *from = nullptr;
    if (lead) {
        const uint8_t b = *h.cur;
        if (b != kSpace) {
            st.lineHasText = 1;
            st.wordPending = (p->save.modeBits & kModeBitText) != 0 && b != kHyphen;
            from = h.cur;
        } else if (st.lineHasText || (p->save.modeBits & kModeBitsAny) == 0) {
            from = h.cur;
        }
        take(h, 1, framed);
    }
    CharRun run{};
    int32_t rec = h.rec;  // content bytes left in the record (3.0)
    if (h.count <= 0 || (framed && rec <= 0)) {
        if (from != nullptr) {
            place.recordEnd = reinterpret_cast<uintptr_t>(h.cur) + static_cast<uintptr_t>(rec);
            send_text_run(from, h.cur, true, run, p, place, kTextClass.data());
        }
        return;
    }
    const uint8_t *const start = h.cur;
    const uint8_t *const end = start + h.count;
    const uint8_t *cur = start;
    if (from == nullptr) run = char_run(p);
    // In mode 39 the spaces before the first other text byte of a
    // paragraph are dropped (never after a lead byte that was delivered).
    const bool dropLeadingSpaces = (p->save.modeBits & kModeBitsAny) != 0;
    for (;;) {
        const uint8_t *const segStart = cur;
        const uint8_t *const segEnd = framed && end - cur > rec ? cur + rec : end;
        if (!st.lineHasText && dropLeadingSpaces) {
            while (cur != segEnd && *cur == kSpace) ++cur;
        }
        const uint8_t *const delivered = cur;
        place.recordEnd = reinterpret_cast<uintptr_t>(segStart) + static_cast<uintptr_t>(rec);
        cur = send_text_run(from != nullptr ? from : cur, segEnd, from != nullptr, run, p, place,
                            kTextClass.data());
        from = nullptr;
        // The paragraph's text flags follow the last byte other than a space.
        for (const uint8_t *q = cur; q != delivered;) {
            if (*--q != kSpace) {
                st.lineHasText = 1;
                st.wordPending = (p->save.modeBits & kModeBitText) != 0 && *q != kHyphen;
                break;
            }
        }
        if (framed) rec -= static_cast<int32_t>(cur - segStart);
        // Go on only where the framing is followed by more plain text.
        if (end - cur < 3) break;
        if (framed) {
            if (rec != 0) break;
            // The next record's length; zero and lengths past 32767 take
            // the record reader's own path.
            const int32_t len = static_cast<int16_t>(cur[0] | cur[1] << 8);
            if (len <= 0 || kTextClass[cur[2]] == 0) break;
            rec = len;
        } else if (*cur != kLineEnd || kTextClass[cur[2]] == 0) {
            break;
        }
        cur += 2;
    }
    h.count -= static_cast<int32_t>(cur - start);
    h.cur = cur;
    if (framed) h.rec = rec;
}

// A single 0xFF is dropped; two in a row end the document.
bool end_marker(VwCharStream *s, DxProc *p) {
    if (next_byte(s, p) == kEndMarkerByte) return true;
    step_back(s, p);
    return false;
}

// The general path: the content byte `c` just read by the record reader,
// handled byte by byte.  EndCall when the read call is over (the host
// stopped at a paragraph end, or the document ended).
Answer handle_byte(VwCharStream *s, DxProc *p, ReadCallState &st, BufferRun &place, int32_t c) {
    switch (c) {
        case kControlLead: {
            // The two commonest letters taken straight from the buffer;
            // any other, and a letter behind a record or line edge, go
            // the byte-at-a-time way.
            const int32_t letter = peek_direct(s, p);
            if (letter == kLetterTab) {
                take_direct(s, p);
                return on_tab(s, p, st);
            }
            if (letter == kLetterParagraphEnd) {
                take_direct(s, p);
                return on_paragraph_end(s, p, st);
            }
            return on_control(s, p, st);
        }
        case kModeEscapeLead: {
            const int32_t code = peek_direct(s, p);
            if (code >= 0 && code != kFiller) {
                take_direct(s, p);
                check_mode(code, &st.tabSeen, s, p);
                return Answer::Continue;
            }
            return on_mode_escape(s, p, st);
        }
        case kEndMarkerByte:
            if (!end_marker(s, p)) return Answer::Continue;
            send_break(p, kBreakDocumentEnd);
            return Answer::EndCall;
        default: {
            // Any other byte is text, or dropped as plain_text says.
            plain_text(p, st, c);
            Hold h = hold(s, p);
            text_run(h, p->dxVersion != kGeneration31, p, st, place, false);
            release(s, p, h);
            return Answer::Continue;
        }
    }
}

// The next content byte by the record reader, then the general path.
Answer general_step(VwCharStream *s, DxProc *p, ReadCallState &st, BufferRun &place) {
    const int32_t c = next_byte(s, p);
    if (c == kEndOfData) {
        send_break(p, kBreakDocumentEnd);
        return Answer::EndCall;
    }
    return handle_byte(s, p, st, place, c);
}

// The scanner, from where the stream stands to the end of the read call,
// made once for each generation: `framed` for 3.0 and below.
template <bool framed>
void scan(VwCharStream *s, DxProc *p, ReadCallState &st, BufferRun &place) {
    Hold h = hold(s, p);
    for (;;) {
        if (h.count <= 0 || (framed && h.rec <= 0)) {
            // A record edge (3.0): the next record's length straight from
            // the buffer when it is a length the record reader takes as
            // it stands, with a content byte after it.
            if (h.count >= 3 && framed) {
                const int32_t len = static_cast<int16_t>(h.cur[0] | h.cur[1] << 8);
                if (len > 0) {
                    h.cur += 2;
                    h.count -= 2;
                    h.rec = len;
                    continue;
                }
            }
            goto general;
        }
        switch (const uint8_t b = *h.cur; kLeadClass[b]) {
            case kLeadText:
                release(s, p, h);
                text_run(h, framed, p, st, place, true);
                continue;
            case kLeadLow:
                if (!framed && b == kLineEnd) {
                    // A line end and the byte after it are dropped; the
                    // byte after them is content whatever it is.
                    if (h.count < 3) goto general;
                    h.cur += 2;
                    h.count -= 2;
                    if (*h.cur != kLineEnd) continue;
                }
                take(h, 1, framed);
                release(s, p, h);
                text_run(h, framed, p, st, place, false);
                continue;
            case kLeadBar: {
                if (!direct(h, 2, framed)) goto general;
                const uint8_t letter = h.cur[1];
                if (letter == kLetterTab) {
                    take(h, 2, framed);
                    st.tabSeen = 1;
                    if (direct(h, 1, framed) && (framed || *h.cur != kLineEnd) &&
                        *h.cur != kModeEscapeLead && !p->save.mode39On) {
                        // A plain tab: the byte after it is looked at and
                        // stepped back by the record reader.
                        if (!framed) h.rec = static_cast<int16_t>(h.rec + 1);
                        release(s, p, h);
                        send_special(p, kSpecialTab);
                    } else {
                        release(s, p, h);
                        on_tab(s, p, st);
                    }
                    h = hold(s, p);
                    continue;
                }
                if (letter == kLetterParagraphEnd) {
                    take(h, 2, framed);
                    release(s, p, h);
                    if (on_paragraph_end(s, p, st) == Answer::EndCall) return;
                    h = hold(s, p);
                    continue;
                }
                if (letter == kLetterFunctionSequence || letter == kLetterKeywordCommand ||
                    letter == kLetterRuler) {
                    take(h, 2, framed);
                    release(s, p, h);
                    if (letter == kLetterFunctionSequence)
                        on_function_sequence(s, p, st);
                    else if (letter == kLetterKeywordCommand)
                        on_keyword_command(s, p, st);
                    else
                        on_ruler_record(s, p);
                    h = hold(s, p);
                    continue;
                }
                goto general;
            }
            case kLeadBrace: {
                if (!direct(h, 2, framed) || h.cur[1] == kFiller) goto general;
                const int32_t code = h.cur[1];
                take(h, 2, framed);
                release(s, p, h);
                check_mode(code, &st.tabSeen, s, p);
                h = hold(s, p);
                continue;
            }
            default: goto general;
        }
    general:
        release(s, p, h);
        if (general_step(s, p, st, place) == Answer::EndCall) return;
        h = hold(s, p);
    }
}

// The run of text in progress, seen from the stream and the instance for
// the whole read call (BufferRun: a host asking from outside a run gets the
// stream's own values); cleared when the call returns.
class RunPlace {
  public:
    RunPlace(VwCharStream *s, DxProc *p) : s_(s), p_(p) {
        place.framed = p->dxVersion != kGeneration31;
        stream_begin_run(s, &place);
        p->run = &place;
    }
    ~RunPlace() {
        s_->run = nullptr;
        p_->run = nullptr;
    }
    RunPlace(const RunPlace &) = delete;
    RunPlace &operator=(const RunPlace &) = delete;

    BufferRun place;

  private:
    VwCharStream *s_;
    DxProc *p_;
};

}  // namespace

}  // namespace dx

extern "C" int32_t VwStreamRead(VwCharStream *s, DxProc *p) {
    using namespace dx;
    if (s == nullptr || p == nullptr) return 0;

    const uint32_t start = stream_tell(s);
    p->save.modeBits = 0;
    p->attr2Pending = 0;
    // A call that starts at the body forgets any ruler met before.
    if (start == kBodyStart) p->save.rulerPos = 0;
    if (p->save.rulerPos != 0 && start != 0) resend_ruler(s, p);

    const int32_t c = next_byte(s, p);
    announce_attributes(p);
    ReadCallState st;
    RunPlace run(s, p);
    if (handle_byte(s, p, st, run.place, c) == Answer::EndCall) return 0;
    if (p->dxVersion != kGeneration31)
        scan<true>(s, p, st, run.place);
    else
        scan<false>(s, p, st, run.place);
    return 0;
}
