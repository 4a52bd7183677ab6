// Keyword commands: a word with a number between two "|L" controls,
// announced by the mode escape "{)" right before the first "|L".  The words
// set the pitch across and down the page and justification.
#include <initializer_list>
#include <span>
#include <utility>

#include "decoder/dx_codes.h"
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

constexpr int kLookAheadSize = 30;

// The word's letters, with every byte 0x40..0x5A lowered, counting the "{"
// as place 0.
struct KeywordLook {
    int16_t at[kLookAheadSize];

    bool has(std::initializer_list<std::pair<int, char>> places) const {
        for (auto [place, letter] : places)
            if (at[place] != letter) return false;
        return true;
    }
    bool horizontal_pitch() const {
        return has({{2, 'h'}, {3, 'o'}, {4, 'r'}, {12, '_'}, {13, 'p'}});
    }
    bool vertical_pitch() const {
        return has({{2, 'v'}, {3, 'e'}, {4, 'r'}, {10, '_'}, {11, 'p'}});
    }
    bool justification() const { return has({{2, 'j'}, {3, 'u'}, {4, 's'}, {9, '_'}, {10, 'o'}}); }
};

inline int16_t lowered(int32_t c) {
    return static_cast<int16_t>(
        c >= kKeywordLowerFirst && c <= kKeywordLowerLast ? c + kKeywordLowering : c);
}

// Looks at the next 30 bytes and gives them back: consumes nothing.  Straight
// from the buffer when they lie there as content, which leaves the stream
// and the record count as the reads and the move back leave them.
KeywordLook look_ahead(VwCharStream *s, DxProc *p) {
    KeywordLook look;
    const std::span<const uint8_t> ahead = content_ahead(s, p);
    if (ahead.size() >= kLookAheadSize) {
        for (int i = 0; i < kLookAheadSize; ++i) look.at[i] = lowered(ahead[i]);
        return look;
    }
    const BodyMark here = mark_here(s, p);
    for (int16_t &b : look.at) b = lowered(next_byte(s, p));
    return_to(s, p, here);
    return look;
}

inline bool is_digit(int32_t c) { return c >= kDigitZero && c <= kDigitNine; }

// scan_to_close over content bytes from the buffer: false when the close
// is not among them; otherwise `taken` is the bytes through the "L", with
// `stepBacks` steps back of the record reader among their reads, and
// `value` what scan_to_close returns.
struct Close {
    size_t taken = 0;
    int32_t stepBacks = 0;
    int value = 0;
};

bool close_ahead(std::span<const uint8_t> ahead, bool digits, Close &out) {
    const size_t n = ahead.size();
    size_t i = 0;
    int tens = 0, units = 0;
    int32_t stepBacks = 0;
    for (;;) {
        if (i == n) return false;
        const int32_t c = ahead[i++];
        if (c == kControlLead) {
            if (i == n) return false;
            if (ahead[i++] == kLetterKeywordCommand) break;
            continue;
        }
        if (!digits || !is_digit(c)) continue;
        if (i == n) return false;
        const int32_t e = ahead[i];
        if (is_digit(e)) {
            ++i;
            tens = c - kDigitZero;
            units = e - kDigitZero;
        } else {
            ++stepBacks;  // the byte after is read again
            tens = 0;
            units = c - kDigitZero;
        }
    }
    out = {i, stepBacks, tens * 10 + units};
    return true;
}

// Reads through the closing "|L" (or the end of data).  With `digits` set
// returns the last run of one or two digits before it; digits are taken in
// pairs, so a run of three counts as its third.
int scan_to_close(VwCharStream *s, DxProc *p, bool digits) {
    if (Close close; close_ahead(content_ahead(s, p), digits, close)) {
        take_ahead(s, p, close.taken, close.stepBacks);
        return close.value;
    }
    int tens = 0, units = 0;
    for (;;) {
        const int32_t c = next_byte(s, p);
        if (c == kEndOfData) break;
        if (c == kControlLead) {
            if (next_byte(s, p) == kLetterKeywordCommand) break;
            continue;  // the byte after a bar is dropped
        }
        if (!digits || !is_digit(c)) continue;
        const int32_t e = next_byte(s, p);
        if (is_digit(e)) {
            tens = c - kDigitZero;
            units = e - kDigitZero;
        } else {
            step_back(s, p);
            tens = 0;
            units = c - kDigitZero;
        }
    }
    return tens * 10 + units;
}

void read_command(VwCharStream *s, DxProc *p) {
    const KeywordLook look = look_ahead(s, p);
    // Not "{(": no command; what follows is decoded as usual.
    if (look.at[0] != kModeEscapeLead || look.at[1] != kCodeAttr11Off) return;

    if (look.horizontal_pitch() || look.vertical_pitch()) {
        const int n = scan_to_close(s, p, true);
        if (n < kPitchLowest || n > kPitchHighest)
            return;  // no call; the command is consumed all the same
        if (look.horizontal_pitch()) {
            send_pitch(p, kPitchAcross / n);
        } else {
            p->save.lineSpacing = static_cast<uint16_t>(kTwipsPerInch / n);
            send_spacing(p, p->save.lineSpacing);
        }
        return;
    }
    scan_to_close(s, p, false);
    if (look.justification() && look.at[11] == 'n') send_align(p, kAlignJustify);
    // Any other word is read through its "|L" and does nothing.
}

}  // namespace

// The per-call state is not needed: what a "|L" does depends only on the
// look-ahead state and the mode bits, which DxSave holds.
Answer on_keyword_command(VwCharStream *s, DxProc *p, ReadCallState & /*st*/) {
    DxSave &save = p->save;
    if (save.lookAheadState == kKeywordCommandNext) {
        read_command(s, p);
        save.lookAheadState = kKeywordsSilenced;
    } else if (save.lookAheadState == kKeywordsSilenced || (save.modeBits & kModeBitText) != 0) {
        // Silenced: after a command or "{+|L", and while mode 39 is on
        // outside the tab context, a "|L" gives no call at all.
    } else {
        send_special(p, kSpecialKeyword);
    }
    return Answer::Continue;
}

}  // namespace dx
