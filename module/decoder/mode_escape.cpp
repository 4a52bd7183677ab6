// Mode escapes: "{" and one code byte.  Codes 34 to 43 form five pairs of an
// off code (even) and an on code (odd): four switch a host attribute, one
// switches mode 39.  Codes 41 and 43 look two bytes ahead: followed by "|L"
// or "|J" they change no attribute but announce a keyword command, silence
// the "|L" controls, or set alignment 3.
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

enum : int32_t {
    kAttr2Off = 34,
    kAttr2On = 35,
    kAttr4Off = 36,
    kAttr4On = 37,
    kMode39Off = 38,
    kMode39On = 39,
    kAttr11Off = 40,
    kAttr11On = 41,
    kAttr10Off = 42,
    kAttr10On = 43,
};

// lookAheadState values.
enum : int16_t {
    kNothingAnnounced = 0,
    kKeywordCommandNext = 1,  // "{)|L": the next "|L" reads a command
    kKeywordsSilenced = 2,    // "{+|L" or a command read: every "|L" is ignored
    kCentredParagraph = 3,    // "{+|J": alignment 3 until the paragraph end
};

constexpr uint8_t kAlignCentre = 3;

struct LookAhead {
    BodyMark before;
    int32_t first;
    int32_t second;
    bool is(char a, char b) const { return first == a && second == b; }
};

LookAhead look_two(VwCharStream *s, DxProc *p) {
    LookAhead la{mark_here(s, p), 0, 0};
    la.first = next_byte(s, p);
    la.second = next_byte(s, p);
    return la;
}

void give_back(VwCharStream *s, DxProc *p, const LookAhead &la) { return_to(s, p, la.before); }

void mode39_off(DxProc *p, uint8_t *tabSeen, bool tabContext) {
    p->save.mode39On = 0;
    if (!tabContext) {
        p->save.modeBits &= static_cast<uint16_t>(~1u);
        return;
    }
    // In the tab context the escape also ends that context, and clears an
    // attribute 2 that was only noted there.
    p->save.modeBits &= static_cast<uint16_t>(~2u);
    if (tabSeen != nullptr) *tabSeen = 0;
    if (p->attr2Pending) {
        p->save.attr2On = 0;
        p->attr2Pending = 0;
    }
}

void attr11_on(VwCharStream *s, DxProc *p) {
    const LookAhead la = look_two(s, p);
    give_back(s, p, la);
    if (la.is('|', 'L')) {
        p->save.lookAheadState = kKeywordCommandNext;
        return;
    }
    p->save.attr11On = 1;
    send_attr(p, 11, 1);
}

void attr10_on(VwCharStream *s, DxProc *p) {
    const LookAhead la = look_two(s, p);
    if (la.is('|', 'L')) {
        give_back(s, p, la);
        p->save.lookAheadState = kKeywordsSilenced;
        return;
    }
    if (la.is('|', 'J')) {
        // The paragraph end that "|J" would make is consumed with it.
        if (p->save.curAlign != kAlignCentre) send_align(p, kAlignCentre);
        p->save.curAlign = kAlignCentre;
        p->save.lookAheadState = kCentredParagraph;
        return;
    }
    give_back(s, p, la);
    p->save.attr10On = 1;
    send_attr(p, 10, 1);
}

}  // namespace

}  // namespace dx

extern "C" int32_t dx_check_mode(int32_t code, uint8_t *tabSeen, VwCharStream *s, DxProc *p) {
    using namespace dx;
    if (p == nullptr) return 0;
    const bool tabContext = tabSeen != nullptr && *tabSeen != 0;
    DxSave &save = p->save;

    switch (code & 0xFF) {
        case kAttr2Off:
            send_attr(p, 2, 0);
            save.attr2On = 0;
            break;
        case kAttr2On:
            if (tabContext) {
                p->attr2Pending = 1;  // only noted after a tab
            } else {
                save.attr2On = 1;
                send_attr(p, 2, 1);
            }
            break;
        case kAttr4Off:
            save.attr4On = 0;
            send_attr(p, 4, 0);
            break;
        case kAttr4On:
            // Attribute 4 comes on at once in both contexts.
            save.attr4On = 1;
            send_attr(p, 4, 1);
            break;
        case kMode39Off:
            mode39_off(p, tabSeen, tabContext);
            break;
        case kMode39On:
            save.mode39On = 1;
            save.modeBits |= tabContext ? 2u : 1u;
            break;
        case kAttr11Off:
            if (save.lookAheadState == kKeywordCommandNext) {
                save.lookAheadState = kNothingAnnounced;
            } else {
                save.attr11On = 0;
                send_attr(p, 11, 0);
            }
            break;
        case kAttr11On:
            if (s == nullptr) return 1;
            attr11_on(s, p);
            break;
        case kAttr10Off:
            if (save.lookAheadState == kKeywordsSilenced ||
                save.lookAheadState == kCentredParagraph) {
                save.lookAheadState = kNothingAnnounced;
            } else {
                save.attr10On = 0;
                send_attr(p, 10, 0);
            }
            break;
        case kAttr10On:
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
