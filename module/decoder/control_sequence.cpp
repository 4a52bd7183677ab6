// The handlers of the two lead bytes: "{" opens a mode escape, "|" a
// lettered control.  Either may be followed by one filler pair ("@" NUL, or
// for "|" also CR LF) before what it leads.
#include "decoder/dx_codes.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

Answer on_mode_escape(VwCharStream *s, DxProc *p, ReadCallState &st) {
    const int32_t b = next_byte(s, p);
    if (b != kFiller) {
        check_mode(b, &st.tabSeen, s, p);
        return Answer::Continue;
    }
    if (next_byte(s, p) != kFillerSecond) {
        // Not a filler pair: "@" is text and the byte after it is read
        // again as ordinary input.
        step_back(s, p);
        send_char(p, kFiller);
        return Answer::Continue;
    }
    check_mode(next_byte(s, p), &st.tabSeen, s, p);
    return Answer::Continue;
}

Answer on_control(VwCharStream *s, DxProc *p, ReadCallState &st) {
    int32_t letter = next_byte(s, p);
    if (letter == kFiller) {
        if (next_byte(s, p) != kFillerSecond) {
            step_back(s, p);
            send_char(p, kFiller);
            return Answer::Continue;
        }
        letter = next_byte(s, p);
    } else if (letter == kCarriageReturn) {
        if (next_byte(s, p) != kLineFeed) {
            // CR without LF: nothing is delivered; the byte after the CR is
            // read again as ordinary input.
            step_back(s, p);
            return Answer::Continue;
        }
        letter = next_byte(s, p);
    }

    switch (letter) {
        case kLetterFunctionSequence: return on_function_sequence(s, p, st);
        case kLetterTab: return on_tab(s, p, st);
        case kLetterParagraphEnd: return on_paragraph_end(s, p, st);
        case kLetterKeywordCommand: return on_keyword_command(s, p, st);
        case kLetterRuler: on_ruler_record(s, p); return Answer::Continue;
        default:
            // "|K", "|M", a second filler, the end of data, anything else:
            // the letter is dropped with its lead byte.
            return Answer::Continue;
    }
}

void on_ruler_record(VwCharStream *s, DxProc *p) {
    // Remember where the ruler begins, with its record count, so that it
    // can be read again from any later position.
    p->save.rulerPos = stream_tell(s);
    p->save.rulerRecCount = p->save.recCount;
    read_ruler_here(s, p);
}

}  // namespace dx
