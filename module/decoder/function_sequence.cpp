// Function sequences: "|H", optional filler pairs and mode escapes, a
// space, the type byte and, for most types, parameters up to "M".  They
// carry special characters, characters of the further character sets and
// the bounds of hidden text, whose content is not delivered at all.
#include <span>

#include "decoder/dx_codes.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

// The byte after an optional filler pair ("@" and any one byte).
int32_t after_filler(VwCharStream *s, DxProc *p, int32_t c) {
    if (c != kFiller) return c;
    next_byte(s, p);
    return next_byte(s, p);
}

void skip_to_sequence_end(VwCharStream *s, DxProc *p) {
    const std::span<const uint8_t> ahead = content_ahead(s, p);
    if (const size_t end = find_byte(ahead, kSequenceEnd); end < ahead.size()) {
        take_ahead(s, p, end + 1);
        return;
    }
    for (int32_t c = next_byte(s, p); c != kSequenceEnd && c != kEndOfData; c = next_byte(s, p)) {
    }
}

bool next_three_are(VwCharStream *s, DxProc *p, int32_t a, int32_t b, int32_t c) {
    const int32_t x = next_byte(s, p);
    const int32_t y = next_byte(s, p);
    const int32_t z = next_byte(s, p);
    return x == a && y == b && z == c;
}

// Passes over hidden text up to its closing "|H $3|M".  Returns whether the
// close was found; the stream then stands after its "M".
bool pass_hidden_text(VwCharStream *s, DxProc *p) {
    for (;;) {
        const int32_t c = next_byte(s, p);
        if (c == kEndOfData) return false;  // unclosed: runs to the end
        if (c != kControlLead) continue;
        const BodyMark afterBar = mark_here(s, p);
        if (next_three_are(s, p, kLetterFunctionSequence, kSpace, kTypeHiddenClose)) {
            if (next_three_are(s, p, kHiddenMark, kControlLead, kSequenceEnd)) return true;
            continue;  // go on searching after these bytes
        }
        // Search the three bytes after the bar again.
        return_to(s, p, afterBar);
    }
}

inline bool three_are(std::span<const uint8_t> b, size_t at, int32_t x, int32_t y, int32_t z) {
    return b[at] == x && b[at + 1] == y && b[at + 2] == z;
}

// hidden_text over content bytes from the buffer: the bytes it reads
// through the close, or 0 when the close (of the hidden text or of the
// sequence) is not among them.  The moves back of the byte-at-a-time way
// stay inside these bytes and leave the record count as it was.
size_t hidden_text_ahead(std::span<const uint8_t> ahead) {
    const size_t n = ahead.size();
    if (n < 3) return 0;
    if (!three_are(ahead, 0, kHiddenMark, kControlLead, kSequenceEnd)) {
        const size_t end = find_byte(ahead, kSequenceEnd);
        return end < n ? end + 1 : 0;
    }
    for (size_t i = 3;;) {
        if (i == n) return 0;
        if (ahead[i++] != kControlLead) continue;
        if (n - i < 3) return 0;
        if (!three_are(ahead, i, kLetterFunctionSequence, kSpace, kTypeHiddenClose)) continue;
        if (n - i < 6) return 0;
        if (three_are(ahead, i + 3, kHiddenMark, kControlLead, kSequenceEnd)) return i + 6;
        i += 6;
    }
}

// "|H #": hidden text when the next three bytes are "3|M"; otherwise the
// stream comes back after "#" and the sequence is skipped like any other.
void hidden_text(VwCharStream *s, DxProc *p) {
    if (const size_t n = hidden_text_ahead(content_ahead(s, p)); n != 0) {
        take_ahead(s, p, n);
        return;
    }
    const BodyMark afterType = mark_here(s, p);
    bool closed = false;
    if (next_three_are(s, p, kHiddenMark, kControlLead, kSequenceEnd))
        closed = pass_hidden_text(s, p);
    else
        return_to(s, p, afterType);
    if (!closed) skip_to_sequence_end(s, p);
}

// The sequence from its type byte on.
void sequence_of_type(VwCharStream *s, DxProc *p, int32_t type) {
    switch (type) {
        case kTypeSpecial:
            send_special(p, kSpecialFunction);
            skip_to_sequence_end(s, p);
            break;
        case kTypeSkipped1:
        case kTypeSkipped2:
        case kTypeHiddenClose:  // closes nothing by itself outside hidden text
        case kTypeSkipped5: skip_to_sequence_end(s, p); break;
        case kTypeHiddenOpen: hidden_text(s, p); break;
        case kTypeSet2:
        case kTypeSet3:
        case kTypeSet4: {
            // The type digit is the set's number.
            const int32_t ch = char_thing(s, type - kDigitZero, p);
            if (ch != 0 && ch != kNotDelivered) send_char(p, ch);
            break;
        }
        default:
            // "1", "0" and unknown types: nothing; what follows is read as
            // ordinary input.
            break;
    }
}

}  // namespace

Answer on_function_sequence(VwCharStream *s, DxProc *p, ReadCallState &st) {
    // The common form, a space and the type with no filler or escape
    // before them, straight from the buffer.
    if (const std::span<const uint8_t> ahead = content_ahead(s, p);
        ahead.size() >= 2 && ahead[0] == kSpace && ahead[1] != kFiller) {
        const int32_t type = ahead[1];
        take_ahead(s, p, 2);
        sequence_of_type(s, p, type);
        return Answer::Continue;
    }
    int32_t c = after_filler(s, p, next_byte(s, p));
    while (c == kModeEscapeLead) {
        check_mode(next_byte(s, p), &st.tabSeen, s, p);
        c = next_byte(s, p);
    }
    c = after_filler(s, p, c);
    if (c != kSpace) return Answer::Continue;  // not a function sequence: the byte is dropped

    sequence_of_type(s, p, after_filler(s, p, next_byte(s, p)));
    return Answer::Continue;
}

}  // namespace dx
