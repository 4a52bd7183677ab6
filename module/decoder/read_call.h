// The working state of one read call and the handlers of the lead bytes and
// lettered controls.
#pragma once

#include <cstdint>

#include "decoder/dx_proc.h"
#include "stream/char_stream.h"

namespace dx {

// Created at the start of each read call, dropped when it returns; nothing
// of it survives into the next call or a checkpoint.
struct ReadCallState {
    uint8_t tabSeen = 0;         // a tab has been met: mode escapes act in their tab context
    uint16_t lineHasText = 0;    // a text byte other than a space since the last paragraph end
    uint16_t wordPending = 0;    // the last text byte came in mode 39 and was no hyphen
    int16_t indentTabCount = 0;  // indent tabs met in the current paragraph
    uint16_t indentSet = 0;      // an indent tab changed this paragraph's indents
    uint16_t rulerResend = 0;    // the ruler's indents are due again at a paragraph end
};

enum class Answer { Continue, EndCall };

// Lead bytes.
Answer on_mode_escape(VwCharStream *s, DxProc *p, ReadCallState &st);  // "{"
Answer on_control(VwCharStream *s, DxProc *p, ReadCallState &st);      // "|"

// Lettered controls.
Answer on_paragraph_end(VwCharStream *s, DxProc *p, ReadCallState &st);      // "|J"
Answer on_tab(VwCharStream *s, DxProc *p, ReadCallState &st);                // "|I"
Answer on_function_sequence(VwCharStream *s, DxProc *p, ReadCallState &st);  // "|H"
Answer on_keyword_command(VwCharStream *s, DxProc *p, ReadCallState &st);    // "|L"
void on_ruler_record(VwCharStream *s, DxProc *p);                            // "|N"

// Reads the last ruler met again from its remembered place and sends its
// layout once more; the stream and record count come back to where they
// were.
// A read kept from before is played back instead while its key holds.
void resend_ruler(VwCharStream *s, DxProc *p);

// Reads the ruler that starts where the stream stands, whose place and
// record count are in p->save, as get_ruler does, and keeps the read for
// the re-sends that follow.
void read_ruler_here(VwCharStream *s, DxProc *p);

// Reads and drops spaces; the first other byte is stepped back.
void drop_spaces(VwCharStream *s, DxProc *p);

// The mode escape of `code` (dx_check_mode) and the character escape of a
// further set (do_char_thing), for a stream and an instance that are there.
int32_t check_mode(int32_t code, uint8_t *tabSeen, VwCharStream *s, DxProc *p);
int32_t char_thing(VwCharStream *s, int32_t set, DxProc *p);

}  // namespace dx
