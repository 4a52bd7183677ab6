// Ruler records: "|N", a run of items, and the closing "O".
//
// Each item is a number and a letter.  The number is written in base 16
// with the digits "0" to "9" and ":" to "?" for 10 to 15; any byte that is
// not a letter counts as a digit of its value minus 48.  A ruler counts in
// columns of a tenth of an inch (144 twips).  Spacing and alignment go to
// the host as their letters come; the tab stops, the margins and the
// indents at the end.
//
// A ruler that is read again (at the start of a read call and after an
// indent tab) is kept as it was read (ruler_replay.h) and played back at the
// next re-send while nothing it depends on has changed.
#include "decoder/dx_codes.h"
#include "decoder/layout_units.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"
#include "decoder/routines.h"
#include "decoder/ruler_replay.h"

namespace dx {

namespace {

constexpr int kStopRoom = kRulerStopRoom;

struct Stop {
    int32_t position;
    int16_t type;
};

// The working values of one ruler read.  With `keep` set, the calls the
// read makes are noted there as they are made; `overflow` says that they
// did not fit.
struct RulerRead {
    int16_t number = 0;
    Stop stops[kStopRoom];
    int stopCount = 0;
    bool indentsChanged = false;
    bool hangingSet = false;
    RulerReplay *keep = nullptr;
    bool overflow = false;
    // The layout values set so far, and those looked at before being set
    // (RulerValue bits), with the values they had.
    uint8_t set = 0;
    RulerInputs inputs{};

    // Notes that `value` of the instance is about to be looked at.
    void consult(const DxSave &save, uint8_t value) {
        if ((set & value) != 0 || (inputs.consulted & value) != 0) return;
        inputs.consulted |= value;
        if (value == kRulerValueLeft) inputs.leftIndent = save.leftIndent;
        if (value == kRulerValueRight) inputs.rightIndent = save.rightIndent;
        if (value == kRulerValueAlign) inputs.curAlign = save.curAlign;
    }

    void note_early(RulerEarlyCall::Kind kind, int32_t value) {
        if (keep == nullptr) return;
        if (keep->earlyCount == kRulerEarlyRoom) {
            overflow = true;
            return;
        }
        keep->early[keep->earlyCount++] = {kind, value};
    }

    void note_indents(int32_t left, int32_t right, int32_t first) {
        if (keep != nullptr) keep->indents[keep->indentsCount++] = {left, right, first};
    }

    int32_t columns() const { return number * kTwipsPerColumn; }

    void add_digit(int32_t c) { number = static_cast<int16_t>(number * 16 + (c - kDigitZero)); }

    // Stops beyond the room are dropped; the number is used up either way.
    void add_stop(int16_t type) {
        if (stopCount < kStopRoom) stops[stopCount++] = {columns(), type};
        number = 0;
    }
};

void left_with_spacing(DxProc *p, RulerRead &r, uint16_t spacing) {
    p->save.leftIndent = r.columns();
    p->save.lineSpacing = spacing;
    r.set |= kRulerValueLeft | kRulerValueSpacing;
    send_spacing(p, spacing);
    r.note_early(RulerEarlyCall::Spacing, spacing);
    r.indentsChanged = true;
}

void right_with_alignment(DxProc *p, RulerRead &r, uint8_t align) {
    p->save.rightIndent = r.columns();
    r.consult(p->save, kRulerValueAlign);
    r.set |= kRulerValueRight | kRulerValueAlign;
    if (p->save.curAlign != align) {
        send_align(p, align);
        r.note_early(RulerEarlyCall::Align, align);
    }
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
            r.consult(save, kRulerValueLeft);
            save.firstIndent = save.leftIndent;
            save.leftIndent = r.columns();
            r.set |= kRulerValueLeft;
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
            r.set |= kRulerValueRight | kRulerValueAlign;
            send_align(p, kAlignCentre);
            r.note_early(RulerEarlyCall::Align, kAlignCentre);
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

SoTabStop tab_stop_of(const Stop &s) {
    SoTabStop stop{};
    stop.type = s.type;
    stop.alignChar = s.type == kTabDecimal ? kDecimalPoint : 0;
    stop.leader = kTabLeader;
    stop.position = s.position;
    return stop;
}

void send_stops(DxProc *p, const RulerRead &r) {
    send_tabs_begin(p);
    for (int i = 0; i < r.stopCount; ++i) {
        const SoTabStop stop = tab_stop_of(r.stops[i]);
        p->save.tabPos[i] = stop.position;
        send_tab(p, &stop);
    }
    send_tabs_end(p);
}

// The kept stops to the host, each noted in the instance's stops first, as
// send_stops does: the routine and the user words are looked up for every
// call.  A function of its own, so that the loop keeps its values in the
// registers that the host's calls preserve.
[[gnu::noinline]] void send_kept_stops(DxProc *p, const SoTabStop *stops, int count) {
    for (int i = 0; i < count; ++i) {
        p->save.tabPos[i] = stops[i].position;
        send_tab(p, &stops[i]);
    }
}

// The ruler from where the stream stands: its letters up to "O" or the end
// of data, then the stops, the margins and the indents.  True when "O"
// ended it.
bool read_ruler(VwCharStream *s, DxProc *p, RulerRead &r) {
    DxSave &save = p->save;
    save.firstIndent = 0;
    bool closed = false;
    for (;;) {
        const int32_t c = next_byte(s, p);
        if (c == kRulerEnd) {
            closed = true;
            break;
        }
        if (c == kEndOfData) break;  // the end of data ends it like "O"
        if (c >= kRulerFirstLetter && c <= kRulerLastLetter)
            ruler_letter(s, p, r, c);
        else
            r.add_digit(c);
    }

    send_stops(p, r);
    send_margins(p, kLeftMargin, kRightMargin);
    if (r.indentsChanged || r.hangingSet) {
        r.consult(save, kRulerValueLeft);
        r.consult(save, kRulerValueRight);
    }
    const int32_t right = right_indent_for_host(save.rightIndent);
    if (r.indentsChanged) {
        const int32_t first = wrap_add(save.leftIndent, save.firstIndent);
        send_indents(p, save.leftIndent, right, first);
        r.note_indents(save.leftIndent, right, first);
    }
    if (r.hangingSet) {
        send_indents(p, save.leftIndent, right, save.firstIndent);
        r.note_indents(save.leftIndent, right, save.firstIndent);
    }
    return closed;
}

RulerPlace place_of(const VwCharStream *s, const DxProc *p) {
    return {s, stream_file(s), p->save.rulerPos, p->save.rulerRecCount, p->dxVersion};
}

// The kept read stands for a read of the ruler now: the same place, no
// trouble met on the stream since it was kept, and the values it consulted
// as they were.
bool kept_read_holds(const VwCharStream *s, const DxProc *p) {
    const RulerReplay &k = p->ruler;
    if (!k.valid || !(k.place == place_of(s, p)) || stream_troubles(s) != k.troubles) return false;
    const DxSave &save = p->save;
    const uint8_t c = k.inputs.consulted;
    return ((c & kRulerValueLeft) == 0 || save.leftIndent == k.inputs.leftIndent) &&
           ((c & kRulerValueRight) == 0 || save.rightIndent == k.inputs.rightIndent) &&
           ((c & kRulerValueAlign) == 0 || save.curAlign == k.inputs.curAlign);
}

// The calls and the values of the kept read, as the read made and left them.
void play_back(DxProc *p, const RulerReplay &k) {
    for (int i = 0; i < k.earlyCount; ++i) {
        if (k.early[i].kind == RulerEarlyCall::Spacing)
            send_spacing(p, k.early[i].value);
        else
            send_align(p, k.early[i].value);
    }
    DxSave &save = p->save;
    if (k.set & kRulerValueLeft) save.leftIndent = k.leftIndent;
    if (k.set & kRulerValueRight) save.rightIndent = k.rightIndent;
    if (k.set & kRulerValueAlign) save.curAlign = k.curAlign;
    if (k.set & kRulerValueSpacing) save.lineSpacing = k.lineSpacing;
    save.firstIndent = k.firstIndent;
    send_tabs_begin(p);
    send_kept_stops(p, k.stops, k.stopCount);
    send_tabs_end(p);
    send_margins(p, kLeftMargin, kRightMargin);
    for (int i = 0; i < k.indentsCount; ++i)
        send_indents(p, k.indents[i].left, k.indents[i].right, k.indents[i].first);
}

// Reads the ruler from where the stream stands (its place, p->save.rulerPos
// with its record count) and keeps what it produced when the read was
// clean: closed by "O", no end of data or host failure met since
// `troubles` was counted, and every call noted.
void read_and_keep(VwCharStream *s, DxProc *p, uint32_t troubles) {
    RulerReplay &k = p->ruler;
    k.valid = false;
    k.place = place_of(s, p);
    k.earlyCount = k.stopCount = k.indentsCount = 0;
    RulerRead r;
    r.keep = &k;
    const bool closed = read_ruler(s, p, r);
    if (!closed || r.overflow || stream_troubles(s) != troubles) return;
    k.troubles = troubles;
    k.inputs = r.inputs;
    k.set = r.set;
    k.stopCount = static_cast<uint8_t>(r.stopCount);
    for (int i = 0; i < r.stopCount; ++i) k.stops[i] = tab_stop_of(r.stops[i]);
    const DxSave &save = p->save;
    k.leftIndent = save.leftIndent;
    k.rightIndent = save.rightIndent;
    k.firstIndent = save.firstIndent;
    k.lineSpacing = save.lineSpacing;
    k.curAlign = save.curAlign;
    k.valid = true;
}

}  // namespace

void resend_ruler(VwCharStream *s, DxProc *p) {
    // A place of 0 means that no ruler has been met: there is nothing to send.
    if (p->save.rulerPos == 0) return;
    if (kept_read_holds(s, p)) {
        play_back(p, p->ruler);
        return;
    }
    const uint32_t troubles = stream_troubles(s);
    const BodyMark here = mark_here(s, p);
    return_to(s, p, {p->save.rulerPos, p->save.rulerRecCount});
    read_and_keep(s, p, troubles);
    return_to(s, p, here);
}

void read_ruler_here(VwCharStream *s, DxProc *p) { read_and_keep(s, p, stream_troubles(s)); }

}  // namespace dx

extern "C" int32_t get_ruler(VwCharStream *s, DxProc *p) {
    using namespace dx;
    if (s == nullptr || p == nullptr) return 1;
    RulerRead r;
    read_ruler(s, p, r);
    return 1;
}
