// The read loop: one call decodes from where the stream stands up to a
// paragraph end that the host stops at, or to the end of the document.
#include <array>

#include <span>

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

// A run of plain text taken straight from the stream's buffer, the common
// case of every document: the same bytes and the same host calls as
// next_byte and plain_text byte by byte, but without the framing test per
// byte, with the stream's cursor in a register, the character routine
// looked up once, and no branch on the spaces, which come at no rhythm a
// predictor could learn.  The framing inside the text is passed over as the
// record reader would pass it: a generation-3.1 line end, a generation-3.0
// record length.  The run stops in front of the first byte that needs the
// general path and at the end of the buffered bytes.  The routine and the
// user words are read once per run and the stream's count and the record
// count are brought up to date when the run ends, so a host that changes
// its routines or user words from inside SoChar sees the change from the
// end of the run on.  A host that asks for the position or the record
// count from inside SoChar gets the values after the character it is
// given, as with no run (BufferRun).
inline void text_run(VwCharStream *s, DxProc *p, ReadCallState &st) {
    const bool framed = p->dxVersion != kGeneration31;
    int32_t rec = p->save.recCount;  // content bytes left in the record (3.0)
    const std::span<const uint8_t> ahead = stream_ahead(s);
    if (ahead.empty() || (framed && rec <= 0)) return;
    const uint8_t *const start = ahead.data();
    const uint8_t *const end = start + ahead.size();
    const uint8_t *cur = start;
    const CharRun run = char_run(p);
    // In mode 39 the spaces before the first other text byte of a
    // paragraph are dropped.
    const bool dropLeadingSpaces = (p->save.modeBits & kModeBitsAny) != 0;
    BufferRun place;
    place.framed = framed;
    stream_begin_run(s, &place);
    p->run = &place;
    for (;;) {
        const uint8_t *const segStart = cur;
        const uint8_t *const segEnd = framed && end - cur > rec ? cur + rec : end;
        if (!st.lineHasText && dropLeadingSpaces) {
            while (cur != segEnd && *cur == kSpace) ++cur;
        }
        const uint8_t *const delivered = cur;
        place.recordEnd = reinterpret_cast<uintptr_t>(segStart) + static_cast<uintptr_t>(rec);
        cur = send_text_run(cur, segEnd, kTextClass.data(), run, place);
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
    p->run = nullptr;
    stream_end_run(s, static_cast<int16_t>(cur - start));
    if (framed) p->save.recCount = static_cast<int16_t>(rec);
}

// A single 0xFF is dropped; two in a row end the document.
bool end_marker(VwCharStream *s, DxProc *p) {
    if (next_byte(s, p) == kEndMarkerByte) return true;
    step_back(s, p);
    return false;
}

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

    int32_t c = next_byte(s, p);
    announce_attributes(p);
    ReadCallState st;

    for (;;) {
        switch (c) {
            case kControlLead: {
                // The two commonest letters taken straight from the buffer;
                // any other, and a letter behind a record or line edge, go
                // the byte-at-a-time way.
                const int32_t letter = peek_direct(s, p);
                if (letter == kLetterTab) {
                    take_direct(s, p);
                    on_tab(s, p, st);
                } else if (letter == kLetterParagraphEnd) {
                    take_direct(s, p);
                    if (on_paragraph_end(s, p, st) == Answer::EndCall) return 0;
                } else if (on_control(s, p, st) == Answer::EndCall) {
                    return 0;
                }
                break;
            }
            case kModeEscapeLead: {
                const int32_t code = peek_direct(s, p);
                if (code >= 0 && code != kFiller) {
                    take_direct(s, p);
                    dx_check_mode(code, &st.tabSeen, s, p);
                } else {
                    on_mode_escape(s, p, st);
                }
                break;
            }
            case kEndMarkerByte:
                if (end_marker(s, p)) {
                    send_break(p, kBreakDocumentEnd);
                    return 0;
                }
                break;
            default:
                // Any other byte is text, or dropped as plain_text says.
                plain_text(p, st, c);
                text_run(s, p, st);
                break;
        }
        c = next_byte(s, p);
        if (c == kEndOfData) {
            send_break(p, kBreakDocumentEnd);
            return 0;
        }
    }
}
