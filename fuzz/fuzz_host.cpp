/*
 * Plays the viewer for a fuzz run: it supplies the output routines, holds their arguments to fixed
 * rules and keeps the calls as a trace. Tracer::install hands the routines and two user words to a
 * DxProc. A called routine recovers its Tracer from those words, checks its arguments and passes
 * an Event to Tracer::add, which checks the order of calls. begin_call must run before a read call
 * and end_call after it, because the tab-list and break state live in the Tracer and would
 * otherwise carry over. so_break also takes its return value from the Tracer, and that answer
 * decides whether more calls may follow.
 */
#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fz {

void fail(const char *what, long long a, long long b) {
    std::fprintf(stderr, "dxfilter fuzz check failed: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}

// ---------------------------------------------------------------------------
// The host file
// ---------------------------------------------------------------------------

void prepare_file(FuzzFile &f, const uint8_t *d, size_t n) {
    f.reset(d, n);
    f.logging = false;
    f.scribbleFailedReads = false;
    f.touchWholeDestination = true;
    dxt::set_contract_breach([](const char *what, long long value) { fail(what, value); });
}

// ---------------------------------------------------------------------------
// The output routines
// ---------------------------------------------------------------------------

namespace {

// The low half is zero, so the second user word differs from the first only in its upper 32 bits.
constexpr uintptr_t kUser2Tag = 0x5A5A5A5A00000000ull;

Tracer *tracer(VwUser u1, VwUser u2) { return tracer_of(u1, u2); }

// SoPitch gets 240 / n for a pitch command's number n.
constexpr int32_t kPitchAcross = 240;

// The quotient is truncated, so only whole results count: 240 / 7 gives 34, which passes, while 35
// lies between 240 / 7 and 240 / 6 and fails. The smallest value accepted is 240 / 20 = 12.
bool is_pitch(int32_t v) {
    for (int n = 1; n <= 20; ++n)
        if (v == kPitchAcross / n) return true;
    return false;
}

bool is_spacing(int32_t v) {
    if (v == SO_SPACING_SINGLE || v == SO_SPACING_DOUBLE || v == SO_SPACING_ONE_HALF ||
        v == SO_SPACING_HALF)
        return true;
    for (int n = 1; n <= 20; ++n)
        if (v == DX_TWIPS_PER_INCH / n) return true;
    return false;
}

// Characters below 0x20 come only from the character maps.
bool is_mapped_control(int32_t ch) {
    return ch == 0x04 || ch == 0x14 || ch == 0x16 || (ch >= 0x18 && ch <= 0x1B);
}

int32_t so_char(int32_t ch, VwUser u1, VwUser u2) {
    check(ch >= 1 && ch <= 0xFE, "SoChar outside 1..0xFE", ch);
    check(ch != 0x7B && ch != 0x7C, "SoChar with a lead byte", ch);
    // After the range check this concerns only 1..0x1F. A tab (0x09) or a line feed (0x0A) fails
    // here, while 0x14 passes.
    check(ch >= 0x20 || is_mapped_control(ch), "SoChar with a control byte", ch);
    tracer(u1, u2)->add({1, {ch, 0, 0, 0}});
    return 0;
}

int32_t so_special(int32_t code, int32_t count, VwUser u1, VwUser u2) {
    check(code == 1 || code == 3 || code == 4 || code == 6, "SoSpecial code", code);
    check(count == 1, "SoSpecial second argument", count);
    tracer(u1, u2)->add({3, {code, count, 0, 0}});
    return 0;
}

int32_t so_attr(int32_t attr, int32_t on, VwUser u1, VwUser u2) {
    check(attr == 2 || attr == 4 || attr == 10 || attr == 11, "SoAttr attribute", attr);
    check(on == 0 || on == 1, "SoAttr on/off", on);
    tracer(u1, u2)->add({4, {attr, on, 0, 0}});
    return 0;
}

int32_t so_pitch(int32_t value, VwUser u1, VwUser u2) {
    check(is_pitch(value), "SoPitch value", value);
    tracer(u1, u2)->add({5, {value, 0, 0, 0}});
    return 0;
}

int32_t so_align(int32_t align, VwUser u1, VwUser u2) {
    check(align == 1 || align == 3 || align == 4, "SoAlign value", align);
    tracer(u1, u2)->add({6, {align, 0, 0, 0}});
    return 0;
}

// Any values are accepted; they are only recorded.
int32_t so_indents(int32_t left, int32_t right, int32_t first, VwUser u1, VwUser u2) {
    tracer(u1, u2)->add({7, {left, right, first, 0}});
    return 0;
}

int32_t so_tabs_begin(VwUser u1, VwUser u2) {
    tracer(u1, u2)->add({8, {0, 0, 0, 0}});
    return 0;
}

int32_t so_tabs_end(VwUser u1, VwUser u2) {
    tracer(u1, u2)->add({9, {0, 0, 0, 0}});
    return 0;
}

int32_t so_tab(const SoTabStop *stop, VwUser u1, VwUser u2) {
    check(stop != nullptr, "SoTab without a stop");
    // Checked before the copy, because memcpy would accept a misaligned address without complaint.
    check(reinterpret_cast<uintptr_t>(stop) % alignof(SoTabStop) == 0, "SoTab stop misaligned");
    // Read all twelve bytes, so that the sanitizer checks the whole record.
    unsigned char raw[sizeof(SoTabStop)];
    std::memcpy(raw, stop, sizeof raw);
    SoTabStop s;
    std::memcpy(&s, raw, sizeof s);
    check(s.type == SO_TAB_TYPE_1 || s.type == SO_TAB_TYPE_2 || s.type == SO_TAB_TYPE_4,
          "SoTab type", s.type);
    // Only a type 4 stop carries an alignment character; for the other two types the field must be
    // zero.
    check(s.alignChar == (s.type == SO_TAB_TYPE_4 ? SO_TAB_ALIGN_CHAR : 0),
          "SoTab alignment character", s.type, s.alignChar);
    check(s.leader == SO_TAB_LEADER, "SoTab leader", s.leader);
    // The fields are copied into the event, so the trace stays valid once the caller's stop is
    // gone.
    tracer(u1, u2)->add({10, {s.type, s.alignChar, s.leader, s.position}});
    return 0;
}

int32_t so_margins(int32_t left, int32_t right, VwUser u1, VwUser u2) {
    check(left == SO_MARGIN_LEFT && right == SO_MARGIN_RIGHT, "SoMargins values", left, right);
    tracer(u1, u2)->add({11, {left, right, 0, 0}});
    return 0;
}

int32_t so_break(int32_t kind, int32_t flags, VwUser u1, VwUser u2) {
    check(kind == 1 || kind == 2, "SoBreak kind", kind);
    check(flags == 0, "SoBreak second argument", flags);
    Tracer *t = tracer(u1, u2);
    // Must come before answer_break: an ending answer sets over_, and add would then reject this
    // very break.
    t->add({13, {kind, flags, 0, 0}});
    return t->answer_break(kind);
}

int32_t so_section(int32_t section, VwUser u1, VwUser u2) {
    check(section == 0, "SoSection argument", section);
    tracer(u1, u2)->add({26, {section, 0, 0, 0}});
    return 7;  // the filter ignores it
}

int32_t so_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after, VwUser u1,
                   VwUser u2) {
    // The OR is nonzero if either spacing is, so one reported number covers both.
    check(kind == 3 && before == 0 && after == 0, "SoSpacing fixed arguments", kind,
          before | after);
    check(is_spacing(spacing), "SoSpacing value", spacing);
    tracer(u1, u2)->add({46, {kind, spacing, before, after}});
    return 0;
}

// Offered for ids the filter must not install, and installed for none of the
// 13 ids: any call of it is a contract breach.
int32_t trap(intptr_t a) { fail("a routine the filter does not call was called", a); }

template <typename Fn>
SoRtn rtn(Fn f) {
    // The cast erases the signature, so the compiler cannot notice a routine paired with the wrong
    // id in the install table.
    return reinterpret_cast<SoRtn>(f);
}

}  // namespace

// clear() keeps the capacity, so later read calls reuse this storage.
Tracer::Tracer() { events.reserve(1024); }

// The word is the object's own address, so the Tracer must stay alive and in place while the
// DxProc can still call its routines.
VwUser Tracer::u1() const { return reinterpret_cast<VwUser>(this); }
VwUser Tracer::u2() const { return reinterpret_cast<VwUser>(this) ^ kUser2Tag; }

Tracer *tracer_of(VwUser u1, VwUser u2) {
    // Compared before the cast, so that a mismatched pair fails here and is not followed as a
    // pointer.
    check((u1 ^ kUser2Tag) == u2, "a routine got user words other than the installed ones");
    return reinterpret_cast<Tracer *>(u1);
}

// The trap goes in first and the table overwrites it for the known ids; the other order would
// leave traps everywhere. A mask should treat SoTabsBegin and SoTabsEnd alike, and include SoTab
// when it includes them, or add sees unbalanced tab lists.
void Tracer::install(DxProc *p, uint64_t dummyMask, bool probeBadIds) {
    if (probeBadIds) {
        // The nearest ids on either side of 1..65, then -1 and the two ends of int16_t.
        for (int16_t id :
             {int16_t{0}, int16_t{66}, int16_t{-1}, int16_t{INT16_MIN}, int16_t{INT16_MAX}})
            VwSetSoRtn(id, rtn(&trap), p);
    }
    // Ids the filter never calls get the trap.
    for (int id = 1; id <= 65; ++id) VwSetSoRtn(static_cast<int16_t>(id), rtn(&trap), p);
    struct {
        int id;
        SoRtn r;
    } const table[] = {
        {SO_CHAR, rtn(&so_char)},
        {SO_SPECIAL, rtn(&so_special)},
        {SO_ATTR, rtn(&so_attr)},
        {SO_PITCH, rtn(&so_pitch)},
        {SO_ALIGN, rtn(&so_align)},
        {SO_INDENTS, rtn(&so_indents)},
        {SO_TABS_BEGIN, rtn(&so_tabs_begin)},
        {SO_TABS_END, rtn(&so_tabs_end)},
        {SO_TAB, rtn(&so_tab)},
        {SO_MARGINS, rtn(&so_margins)},
        {SO_BREAK, rtn(&so_break)},
        {SO_SECTION, rtn(&so_section)},
        {SO_SPACING, rtn(&so_spacing)},
    };
    for (const auto &e : table) {
        // Shifting a 64-bit value by 64 or more is undefined, hence the bound; ids from 64 up
        // cannot be made dummies. A mask of 0x2 selects id 1.
        const bool dummy = e.id < 64 && ((dummyMask >> e.id) & 1u) != 0;
        VwSetSoRtn(static_cast<int16_t>(e.id), dummy ? nullptr : e.r, p);
    }
    breakIsDummy = ((dummyMask >> SO_BREAK) & 1u) != 0;
    VwSetUser(u1(), u2(), p);
}

// breakBits and breakIsDummy are kept. A caller that wants break numbers to run on across read
// calls must read `breaks` before it is zeroed here.
void Tracer::begin_call(uint64_t first) {
    events.clear();
    first_ = first;
    breaks = 0;
    endedDocument = false;
    stopped = false;
    inTabs_ = false;
    tabsInList_ = 0;
    over_ = false;
}

void Tracer::end_call() {
    // Comes before the early return, so an open tab list is caught even when SoBreak is a dummy
    // and leaves no event to inspect.
    check(!inTabs_, "a read call ended inside a tab list");
    if (breakIsDummy) return;
    check(!events.empty(), "a read call made no SoBreak");
    const Event &last = events.back();
    check(last.id == 13, "a read call did not end with SoBreak", last.id);
    check(endedDocument || stopped, "a read call ended at a break that did not stop it");
}

void Tracer::add(Event e) {
    check(!over_, "a routine call after the break that ends the read call", e.id);
    if (inTabs_) {
        check(e.id == 10 || e.id == 9, "a routine call inside a tab list", e.id);
    } else {
        check(e.id != 10 && e.id != 9, "SoTab or SoTabsEnd outside a tab list", e.id);
    }
    if (e.id == 8) {
        check(!inTabs_, "a tab list opened inside another");
        inTabs_ = true;
        tabsInList_ = 0;
    } else if (e.id == 9) {
        inTabs_ = false;
    } else if (e.id == 10) {
        ++tabsInList_;
        // Counted before the test, so stop 99 passes and stop 100 fails.
        check(tabsInList_ <= 99, "more than 99 stops in one tab list", tabsInList_);
    }
    events.push_back(e);
}

int32_t Tracer::answer_break(int32_t kind) {
    // The final break is not counted in `breaks` and ignores breakBits.
    if (kind == 2) {
        endedDocument = true;
        over_ = true;
        return static_cast<int32_t>(first_ + breaks) % 3 - 1;  // ignored: -1, 0 or 1
    }
    // With first_ = 33, the first break is number 33 and tests bit 33 % 32 = 1, so breakBits = 0x2
    // stops the call there. With that bit clear the answer is kGoOn[33 % 4], which is 2.
    const uint64_t n = first_ + breaks++;
    if ((breakBits >> (n % 32)) & 1u) {
        stopped = true;
        over_ = true;
        return 1;
    }
    // Any answer but 1 lets decoding go on.
    static constexpr int32_t kGoOn[] = {0, 2, -1, 0x10001};
    // 0x10001 has 1 in its low 16 bits, so a filter that compared only those would stop wrongly
    // and fail in end_call.
    return kGoOn[n % 4];
}

}  // namespace fz
