// Ruler records: "|N", a run of items, and the closing "O".
//
// Each item is a number and a letter.  The number is written in base 16
// with the digits "0" to "9" and ":" to "?" for 10 to 15; any byte that is
// not a letter counts as a digit of its value minus 48.  A ruler counts in
// columns of a tenth of an inch (144 twips).  Spacing and alignment go to
// the host as their letters come; the tab stops, the margins and the
// indents at the end.
#include "decoder/dx_codes.h"
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"

namespace dx {

namespace {

constexpr int kStopRoom = 99;

struct Stop {
    int32_t position;
    int16_t type;
};

// The working values of one ruler read.
struct RulerRead {
    int16_t number = 0;
    Stop stops[kStopRoom];
    int stopCount = 0;
    bool indentsChanged = false;
    bool hangingSet = false;

    int32_t columns() const { return number * kTwipsPerColumn; }

    void add_digit(int32_t c) {
        number = static_cast<int16_t>(number * 16 + (c - kDigitZero));
    }

    // Stops beyond the room are dropped; the number is used up either way.
    void add_stop(int16_t type) {
        if (stopCount < kStopRoom) stops[stopCount++] = {columns(), type};
        number = 0;
    }
};

void left_with_spacing(DxProc *p, RulerRead &r, uint16_t spacing) {
    p->save.leftIndent = r.columns();
    p->save.lineSpacing = spacing;
    send_spacing(p, spacing);
    r.indentsChanged = true;
}

void right_with_alignment(DxProc *p, RulerRead &r, uint8_t align) {
    p->save.rightIndent = r.columns();
    if (p->save.curAlign != align) send_align(p, align);
    p->save.curAlign = align;
    r.indentsChanged = true;
}

void ruler_letter(VwCharStream *s, DxProc *p, RulerRead &r, int32_t letter) {
    DxSave &save = p->save;
    switch (letter) {
        case kFiller:
            // "@" NUL is a filler pair; "@" and anything else starts the
            // stops afresh and the byte is read again.
            if (next_byte(s, p) == kFillerSecond) return;
            step_back(s, p);
            r.stopCount = 0;
            break;
        case kRulerDecimalStop: r.add_stop(kTabDecimal); return;
        case kRulerRightStop: r.add_stop(kTabRight); return;
        case kRulerLeftStop: r.add_stop(kTabLeft); return;
        case kRulerLeftSingle: left_with_spacing(p, r, kSingleSpacing); break;
        case kRulerRightLeftAligned: right_with_alignment(p, r, kAlignLeft); break;
        case kRulerLeftDouble: left_with_spacing(p, r, kDoubleSpacing); break;
        case kRulerRightJustified: right_with_alignment(p, r, kAlignJustify); break;
        case kRulerHanging:
            // Hanging indent: the first line keeps the left edge that stands
            // now, the other lines start at the new one, which is a stop too.
            save.firstIndent = save.leftIndent;
            save.leftIndent = r.columns();
            r.hangingSet = true;
            r.add_stop(kTabLeft);
            return;
        case kRulerFirstLine:
            save.firstIndent = r.columns();
            r.indentsChanged = true;
            break;
        case kRulerRightCentred:
            // The right edge in units of two columns; centred, sent every
            // time.
            save.rightIndent = r.number * kTwipsPerRightUnit;
            send_align(p, kAlignCentre);
            save.curAlign = kAlignCentre;
            break;
        case kRulerLeftOneAndAHalf: left_with_spacing(p, r, kOneAndAHalfSpacing); break;
        case kRulerUnused:
            // "L" takes its number and sets nothing: no layout value of this
            // decoder belongs to it, and the number must not run into the
            // next item.
            break;
        case kRulerLeftHalf: left_with_spacing(p, r, kHalfSpacing); break;
    }
    r.number = 0;
}

void send_stops(DxProc *p, const RulerRead &r) {
    send_tabs_begin(p);
    for (int i = 0; i < r.stopCount; ++i) {
        SoTabStop stop{};
        stop.type = r.stops[i].type;
        stop.alignChar = r.stops[i].type == kTabDecimal ? kDecimalPoint : 0;
        stop.leader = kTabLeader;
        stop.position = r.stops[i].position;
        p->save.tabPos[i] = stop.position;
        send_tab(p, &stop);
    }
    send_tabs_end(p);
}

}  // namespace

}  // namespace dx

namespace dx {

void resend_ruler(VwCharStream *s, DxProc *p) {
    // A place of 0 means that no ruler has been met: there is nothing to send.
    if (p->save.rulerPos == 0) return;
    const BodyMark here = mark_here(s, p);
    return_to(s, p, {p->save.rulerPos, p->save.rulerRecCount});
    get_ruler(s, p);
    return_to(s, p, here);
}

}  // namespace dx

extern "C" int32_t get_ruler(VwCharStream *s, DxProc *p) {
    using namespace dx;
    if (s == nullptr || p == nullptr) return 1;
    DxSave &save = p->save;
    save.firstIndent = 0;
    RulerRead r;

    for (;;) {
        const int32_t c = next_byte(s, p);
        if (c == kRulerEnd || c == kEndOfData) break;  // the end of data ends it like "O"
        if (c >= kRulerFirstLetter && c <= kRulerLastLetter)
            ruler_letter(s, p, r, c);
        else
            r.add_digit(c);
    }

    send_stops(p, r);
    send_margins(p, kLeftMargin, kRightMargin);
    const int32_t right = right_indent_for_host(save.rightIndent);
    if (r.indentsChanged)
        send_indents(p, save.leftIndent, right, wrap_add(save.leftIndent, save.firstIndent));
    if (r.hangingSet) send_indents(p, save.leftIndent, right, save.firstIndent);
    return 1;
}
