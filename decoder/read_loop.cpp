// The read loop: one call decodes from where the stream stands up to a
// paragraph end that the host stops at, or to the end of the document.
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "host/routines.h"

namespace dx {

namespace {

constexpr int32_t kControlLead = 0x7C;     // "|"
constexpr int32_t kModeEscapeLead = 0x7B;  // "{"
constexpr int32_t kEndMarkerByte = 0xFF;   // two in a row end the document
constexpr int32_t kSpace = 0x20;
constexpr int32_t kHyphen = 0x2D;

// Announces the attributes in force, so that a call that resumes from a
// checkpoint gives the host the formatting again.
void announce_attributes(DxProc *p) {
    if (p->save.attr2On) send_attr(p, 2, 1);
    if (p->save.attr4On) send_attr(p, 4, 1);
    if (p->save.attr11On) send_attr(p, 11, 1);
    if (p->save.attr10On) send_attr(p, 10, 1);
}

// Plain text: bytes below 0x20 (and the end of data at the start of a call)
// are dropped; in mode 39 the spaces before the first other text byte of a
// paragraph are dropped too.
inline void plain_text(DxProc *p, ReadCallState &st, int32_t c) {
    if (c < kSpace) return;
    if (c == kSpace) {
        if (!st.lineHasText && (p->save.modeBits & 3u) != 0) return;
        send_char(p, c);
        return;
    }
    st.lineHasText = 1;
    st.wordPending = (p->save.modeBits & 1u) != 0 && c != kHyphen;
    send_char(p, c);
}

// A single 0xFF is dropped; two in a row end the document.
bool end_marker(VwCharStream *s, DxProc *p) {
    if (next_byte(s, p) == kEndMarkerByte) return true;
    step_back(s, p);
    return false;
}

}  // namespace

void resend_ruler(VwCharStream *s, DxProc *p) {
    const BodyMark here = mark_here(s, p);
    return_to(s, p, {p->save.rulerPos, p->save.rulerRecCount});
    get_ruler(s, p);
    return_to(s, p, here);
}

void drop_spaces(VwCharStream *s, DxProc *p) {
    while (next_byte(s, p) == kSpace) {
    }
    step_back(s, p);
}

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
            case kControlLead:
                if (on_control(s, p, st) == Answer::EndCall) return 0;
                break;
            case kModeEscapeLead:
                on_mode_escape(s, p, st);
                break;
            case kEndMarkerByte:
                if (end_marker(s, p)) {
                    send_break(p, 2);
                    return 0;
                }
                break;
            default:
                plain_text(p, st, c);
                break;
        }
        c = next_byte(s, p);
        if (c == kEndOfData) {
            send_break(p, 2);
            return 0;
        }
    }
}
