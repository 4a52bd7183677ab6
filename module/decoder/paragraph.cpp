// Paragraph ends ("|J") and tabs ("|I").
//
// In mode 39 a tab becomes an indent tab: the paragraph's left edge moves to
// the next stop of the ruler for the rest of the paragraph, and the ruler's
// own indents come back at a later paragraph end.  With mode 39 set outside
// the tab context as well, a paragraph end becomes a joining space, so that
// the lines of a paragraph run together.
#include <algorithm>

#include "decoder/dx_codes.h"
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

constexpr int kTabRoom = 100;

// The stop of indent tab n (counted from 1).  The room holds 100 stops, of
// which a ruler sets at most 99: a number beyond the room uses its last
// entry, so a paragraph with any number of indent tabs never reads outside
// it.  Entries a ruler did not set hold the stops of older rulers, or 0 in
// an instance that has met no ruler.
inline int32_t tab_stop(const DxProc *p, int n) {
    return p->save.tabPos[std::clamp(n, 1, kTabRoom) - 1];
}

void indent_tab(VwCharStream *s, DxProc *p, ReadCallState &st) {
    if (st.indentTabCount < INT16_MAX) ++st.indentTabCount;
    const int n = st.indentTabCount;
    st.indentSet = 1;
    drop_spaces(s, p);

    const int32_t left = tab_stop(p, n);
    const int32_t right = right_indent_for_host(p->save.rightIndent);
    if (!st.lineHasText) {
        // No text yet: the whole paragraph starts at stop n.
        send_indents(p, left, right, left);
        return;
    }
    // Lines after the first start at stop n; the first keeps the stop before.
    send_special(p, kSpecialTab);
    send_indents(p, left, right, n > 1 ? tab_stop(p, n - 1) : left);
}

}  // namespace

void drop_spaces(VwCharStream *s, DxProc *p) {
    while (next_byte(s, p) == kSpace) {
    }
    step_back(s, p);
}

Answer on_paragraph_end(VwCharStream *s, DxProc *p, ReadCallState &st) {
    st.indentTabCount = 0;
    st.lineHasText = 0;
    if (st.wordPending) {
        send_special(p, kSpecialWordEnd);
        st.wordPending = 0;
    }

    const bool joining = (p->save.modeBits & kModeBitText) != 0;
    if (joining && p->save.mode39On) {
        send_char(p, kSpace);  // lines of the paragraph run together
        return Answer::Continue;
    }

    // The ruler's indents come back after a paragraph whose indents an
    // indent tab changed: at the next paragraph end, or (outside the joining
    // mode) at the first one without an indent tab of its own.
    if (joining) {
        if (st.rulerResend) {
            st.rulerResend = 0;
            resend_ruler(s, p);
        }
    } else if (st.rulerResend && !st.indentSet) {
        st.rulerResend = 0;
        resend_ruler(s, p);
    }
    if (st.indentSet) {
        st.indentSet = 0;
        st.rulerResend = 1;
    }

    if (send_break(p, kBreakParagraph) == kBreakAnswerStop) return Answer::EndCall;

    // Alignment 3 set by a mode escape lasts one paragraph.
    if (p->save.curAlign == kAlignCentre) {
        send_align(p, kAlignLeft);
        p->save.curAlign = kAlignLeft;
    }
    return Answer::Continue;
}

Answer on_tab(VwCharStream *s, DxProc *p, ReadCallState &st) {
    st.tabSeen = 1;
    // The byte after the tab, looked at straight in the buffer when it is
    // plainly not a mode escape.
    const int32_t direct = peek_direct(s, p);
    if (direct >= 0 && direct != kModeEscapeLead) {
        look_direct(p);
        if (!p->save.mode39On) {
            send_special(p, kSpecialTab);
            return Answer::Continue;
        }
        indent_tab(s, p, st);
        return Answer::Continue;
    }
    const int32_t b = next_byte(s, p);
    if (b == kModeEscapeLead) {
        // A mode escape right after the tab acts in the tab context.
        check_mode(next_byte(s, p), &st.tabSeen, s, p);
        if (p->save.mode39On) {
            drop_spaces(s, p);
            send_special(p, kSpecialTab);
            return Answer::Continue;
        }
    } else {
        step_back(s, p);
    }

    if (!p->save.mode39On) {
        send_special(p, kSpecialTab);
        return Answer::Continue;
    }
    indent_tab(s, p, st);
    return Answer::Continue;
}

}  // namespace dx
