// Keyword commands: a word with a number between two "|L" controls,
// announced by the mode escape "{)" right before the first "|L".  The words
// set the pitch across and down the page and justification.
#include <initializer_list>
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

// Looks at the next 30 bytes and gives them back: consumes nothing.
KeywordLook look_ahead(VwCharStream *s, DxProc *p) {
    KeywordLook look;
    const BodyMark here = mark_here(s, p);
    for (int16_t &b : look.at) {
        int32_t c = next_byte(s, p);
        if (c >= kKeywordLowerFirst && c <= kKeywordLowerLast) c += kKeywordLowering;
        b = static_cast<int16_t>(c);
    }
    return_to(s, p, here);
    return look;
}

inline bool is_digit(int32_t c) { return c >= kDigitZero && c <= kDigitNine; }

// Reads through the closing "|L" (or the end of data).  With `digits` set
// returns the last run of one or two digits before it; digits are taken in
// pairs, so a run of three counts as its third.
int scan_to_close(VwCharStream *s, DxProc *p, bool digits) {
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
