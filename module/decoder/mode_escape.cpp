// Mode escapes: "{" and one code byte.  Codes 34 to 43 form five pairs of an
// off code (even) and an on code (odd): four switch a host attribute, one
// switches mode 39.  Codes 41 and 43 look two bytes ahead: followed by "|L"
// or "|J" they change no attribute but announce a keyword command, silence
// the "|L" controls, or set alignment 3.
#include <array>
#include <cstddef>
#include <span>

#include "decoder/dx_codes.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

struct LookAhead {
    BodyMark before;
    int32_t first;
    int32_t second;
    bool is(int32_t a, int32_t b) const { return first == a && second == b; }
};

LookAhead look_two(VwCharStream *s, DxProc *p) {
    LookAhead la{mark_here(s, p), 0, 0};
    la.first = next_byte(s, p);
    la.second = next_byte(s, p);
    return la;
}

void give_back(VwCharStream *s, DxProc *p, const LookAhead &la) { return_to(s, p, la.before); }

// The two bytes ahead straight from the buffer when both are content bytes
// there (buffered, inside the record, no line end among them): what
// look_two and give_back together see, without moving the stream.
bool peek_two_direct(const VwCharStream *s, const DxProc *p, LookAhead &la) {
    const std::span<const uint8_t> c = stream_ahead(s);
    if (c.size() < 2) return false;
    if (p->dxVersion == kGeneration31) {
        if (c[0] == kLineEnd || c[1] == kLineEnd) return false;
    } else if (p->save.recCount < 2) {
        return false;
    }
    la.first = c[0];
    la.second = c[1];
    return true;
}

void mode39_off(DxProc *p, uint8_t *tabSeen, bool tabContext) {
    p->save.mode39On = 0;
    if (!tabContext) {
        p->save.modeBits &= static_cast<uint16_t>(~kModeBitText);
        return;
    }
    // In the tab context the escape also ends that context, and clears an
    // attribute 2 that was only noted there.
    p->save.modeBits &= static_cast<uint16_t>(~kModeBitTab);
    if (tabSeen != nullptr) *tabSeen = 0;
    if (p->attr2Pending) {
        p->save.attr2On = 0;
        p->attr2Pending = 0;
    }
}

void attr11_on(VwCharStream *s, DxProc *p) {
    LookAhead la{};
    if (!peek_two_direct(s, p, la)) {
        la = look_two(s, p);
        give_back(s, p, la);
    }
    if (la.is(kControlLead, kLetterKeywordCommand)) {
        p->save.lookAheadState = kKeywordCommandNext;
        return;
    }
    p->save.attr11On = 1;
    send_attr(p, kAttr11, kOn);
}

void attr10_on(VwCharStream *s, DxProc *p) {
    LookAhead la{};
    const bool direct = peek_two_direct(s, p, la);
    if (!direct) la = look_two(s, p);
    if (la.is(kControlLead, kLetterKeywordCommand)) {
        if (!direct) give_back(s, p, la);
        p->save.lookAheadState = kKeywordsSilenced;
        return;
    }
    if (la.is(kControlLead, kLetterParagraphEnd)) {
        // The paragraph end that "|J" would make is consumed with it.
        if (direct) {
            take_direct(s, p);
            take_direct(s, p);
        }
        if (p->save.curAlign != kAlignCentre) send_align(p, kAlignCentre);
        p->save.curAlign = kAlignCentre;
        p->save.lookAheadState = kCentredParagraph;
        return;
    }
    if (!direct) give_back(s, p, la);
    p->save.attr10On = 1;
    send_attr(p, kAttr10, kOn);
}

// The codes that switch one attribute and nothing else, as a table: the
// attribute, on or off, the DxSave field that keeps it, whether the field is
// set before the host is told, and when the code is not that simple (then
// the general switch below decides).  A table lookup in place of the
// switch's jump, whose target changes with every escape of a document.
struct SimpleCode {
    uint8_t attr;  // 0: not a simple code
    uint8_t on;
    uint8_t setFirst;
    uint8_t notInTabContext;       // in the tab context the code only notes it
    uint8_t notAfterAnnouncement;  // a look-ahead announcement changes it
    uint16_t field;                // offset in DxSave
};

constexpr auto kSimpleCodes = [] {
    std::array<SimpleCode, 256> t{};
    t[kCodeAttr2Off] = {kAttr2, kOff, 0, 0, 0, offsetof(DxSave, attr2On)};
    t[kCodeAttr2On] = {kAttr2, kOn, 1, 1, 0, offsetof(DxSave, attr2On)};
    t[kCodeAttr4Off] = {kAttr4, kOff, 1, 0, 0, offsetof(DxSave, attr4On)};
    t[kCodeAttr4On] = {kAttr4, kOn, 1, 0, 0, offsetof(DxSave, attr4On)};
    t[kCodeAttr11Off] = {kAttr11, kOff, 1, 0, 1, offsetof(DxSave, attr11On)};
    t[kCodeAttr10Off] = {kAttr10, kOff, 1, 0, 1, offsetof(DxSave, attr10On)};
    return t;
}();

// True when the code was a simple one and has been carried out.
inline bool simple_code(int32_t code, bool tabContext, DxProc *p) {
    const SimpleCode &e = kSimpleCodes[static_cast<uint8_t>(code)];
    if (e.attr == 0 || (e.notInTabContext && tabContext) ||
        (e.notAfterAnnouncement && p->save.lookAheadState != kNothingAnnounced))
        return false;
    uint8_t *field = reinterpret_cast<uint8_t *>(&p->save) + e.field;
    if (e.setFirst) *field = e.on;
    send_attr(p, e.attr, e.on);
    *field = e.on;
    return true;
}

}  // namespace

int32_t check_mode(int32_t code, uint8_t *tabSeen, VwCharStream *s, DxProc *p) {
    const bool tabContext = tabSeen != nullptr && *tabSeen != 0;
    if (simple_code(code, tabContext, p)) return 1;
    DxSave &save = p->save;

    switch (code & 0xFF) {
        case kCodeAttr2On:
            // Only in the tab context (the table takes the others): there
            // the code is only noted.
            p->attr2Pending = 1;
            break;
        case kCodeMode39Off: mode39_off(p, tabSeen, tabContext); break;
        case kCodeMode39On:
            save.mode39On = 1;
            save.modeBits |= tabContext ? kModeBitTab : kModeBitText;
            break;
        case kCodeAttr11Off:
            if (save.lookAheadState == kKeywordCommandNext) {
                save.lookAheadState = kNothingAnnounced;
            } else {
                save.attr11On = 0;
                send_attr(p, kAttr11, kOff);
            }
            break;
        case kCodeAttr11On:
            // Without a stream there is nothing to look ahead at: the code
            // is a mode code all the same, and changes nothing.
            if (s == nullptr) return 1;
            attr11_on(s, p);
            break;
        case kCodeAttr10Off:
            if (save.lookAheadState == kKeywordsSilenced ||
                save.lookAheadState == kCentredParagraph) {
                save.lookAheadState = kNothingAnnounced;
            } else {
                save.attr10On = 0;
                send_attr(p, kAttr10, kOff);
            }
            break;
        case kCodeAttr10On:
            // As for code 41: no stream, no look-ahead, no change.
            if (s == nullptr) return 1;
            attr10_on(s, p);
            break;
        default:
            // Not a mode code (the end of data included): nothing changes and
            // the caller drops the byte.
            return 0;
    }
    return 1;
}

}  // namespace dx

extern "C" int32_t dx_check_mode(int32_t code, uint8_t *tabSeen, VwCharStream *s, DxProc *p) {
    return p != nullptr ? dx::check_mode(code, tabSeen, s, p) : 0;
}
