/*
 * Turns each call the filter makes into a line of text held by the Recorder that the call's first
 * user word names. The routines are free functions that share no object, so a set of live Recorder
 * addresses and one stray counter connect them to the objects. A call passes through its routine
 * to the lookup, and then to the method that checks the second user word and stores the line. The
 * builders of expected lines share their formatting with the routines, so both sides of a
 * comparison are spelled alike.
 */
#include "support/recorder.h"

#include <array>
#include <cstdio>
#include <set>
#include <utility>

namespace dxt {

namespace {

// Being local to the function, the set is built on first use, so even a Recorder constructed
// during static initialisation finds it ready.
std::set<const Recorder *> &live() {
    static std::set<const Recorder *> s;
    return s;
}

// Counts trap calls as well as calls with an unknown first user word. Nothing here resets it, so a
// test should compare its value before and after.
int strays = 0;

// Joins the values with commas and no spaces: {1,0} gives "(1,0)" and an empty list gives "()".
std::string args(std::initializer_list<long long> a) {
    std::string s = "(";
    bool first = true;
    for (long long v : a) {
        if (!first) s += ",";
        s += std::to_string(v);
        first = false;
    }
    return s + ")";
}

// Appends a line to the Recorder named by the first user word.
void record(VwUser u1, VwUser u2, std::string line) {
    if (Recorder *r = Recorder::lookup(u1)) {
        r->add(std::move(line), u2);
    } else {
        ++strays;
    }
}

int32_t rtn_char(int32_t ch, VwUser u1, VwUser u2) {
    record(u1, u2, so::chr(ch));
    return 0;
}
int32_t rtn_special(int32_t code, int32_t one, VwUser u1, VwUser u2) {
    // The second argument is recorded as received, while the expected line always has 1 there, so
    // any other value shows up as a difference.
    record(u1, u2, "SoSpecial" + args({code, one}));
    return 0;
}
int32_t rtn_attr(int32_t a, int32_t on, VwUser u1, VwUser u2) {
    record(u1, u2, so::attr(a, on));
    return 0;
}
int32_t rtn_pitch(int32_t v, VwUser u1, VwUser u2) {
    record(u1, u2, so::pitch(v));
    return 0;
}
int32_t rtn_align(int32_t a, VwUser u1, VwUser u2) {
    record(u1, u2, so::align(a));
    return 0;
}
int32_t rtn_indents(int32_t l, int32_t r, int32_t f, VwUser u1, VwUser u2) {
    record(u1, u2, so::indents(l, r, f));
    return 0;
}
int32_t rtn_tabs_begin(VwUser u1, VwUser u2) {
    record(u1, u2, so::tabs_begin());
    return 0;
}
int32_t rtn_tabs_end(VwUser u1, VwUser u2) {
    record(u1, u2, so::tabs_end());
    return 0;
}
int32_t rtn_tab(const SoTabStop *t, VwUser u1, VwUser u2) {
    // The stop is read during the call and only its numbers are kept. This happens before the
    // Recorder is looked up, so the pointer must be valid even for a stray call.
    record(u1, u2, "SoTab" + args({t->type, t->alignChar, t->leader, t->position}));
    return 0;
}
int32_t rtn_margins(int32_t l, int32_t r, VwUser u1, VwUser u2) {
    record(u1, u2, "SoMargins" + args({l, r}));
    return 0;
}
int32_t rtn_break(int32_t kind, int32_t zero, VwUser u1, VwUser u2) {
    // The line is added before onBreak runs, so a callback that looks at the trace already finds
    // this break in it.
    record(u1, u2, "SoBreak" + args({kind, zero}));
    Recorder *r = Recorder::lookup(u1);
    // With no Recorder to ask, the answer is the kind itself, so a non-zero kind does not get the
    // 0 that lets decoding go on.
    if (r == nullptr) return kind;
    int n = ++r->breakCount;
    if (kind == 2) ++r->endBreaks;
    return r->onBreak ? r->onBreak(kind, n) : 0;
}
int32_t rtn_section(int32_t zero, VwUser u1, VwUser u2) {
    record(u1, u2, "SoSection" + args({zero}));
    Recorder *r = Recorder::lookup(u1);
    return r != nullptr ? r->sectionResult : 0;
}
int32_t rtn_spacing(int32_t three, int32_t sp, int32_t z1, int32_t z2, VwUser u1, VwUser u2) {
    record(u1, u2, "SoSpacing" + args({three, sp, z1, z2}));
    return 0;
}

// A routine for an id the filter never calls.  Its arguments are unknown, so
// it only reports its id; the filter is not expected to reach it at all.
template <int Id>
int32_t rtn_trap() {
    // Each id has its own instance of the template, because the id is part of the function and
    // cannot be learned from the call.
    ++strays;
    std::fprintf(stderr, "dxfilter called host routine %d, which it never should\n", Id);
    return 0;
}

// The sequence runs from 0 and the ids from 1, so the trap for an id sits at index id - 1: index 0
// reports 1 and index 64 reports 65.
template <int... Ids>
constexpr auto make_traps(std::integer_sequence<int, Ids...>) {
    return std::array<int32_t (*)(), sizeof...(Ids)>{&rtn_trap<Ids + 1>...};
}
constexpr auto kTraps = make_traps(std::make_integer_sequence<int, 65>{});

// Routines of different signatures are cast to one pointer type for the slots, so each must be
// called with the argument list of its own id. Null means that the id has no recording routine.
SoRtn routine_for(int id) {
    switch (id) {
        case SO_CHAR: return reinterpret_cast<SoRtn>(&rtn_char);
        case SO_SPECIAL: return reinterpret_cast<SoRtn>(&rtn_special);
        case SO_ATTR: return reinterpret_cast<SoRtn>(&rtn_attr);
        case SO_PITCH: return reinterpret_cast<SoRtn>(&rtn_pitch);
        case SO_ALIGN: return reinterpret_cast<SoRtn>(&rtn_align);
        case SO_INDENTS: return reinterpret_cast<SoRtn>(&rtn_indents);
        case SO_TABS_BEGIN: return reinterpret_cast<SoRtn>(&rtn_tabs_begin);
        case SO_TABS_END: return reinterpret_cast<SoRtn>(&rtn_tabs_end);
        case SO_TAB: return reinterpret_cast<SoRtn>(&rtn_tab);
        case SO_MARGINS: return reinterpret_cast<SoRtn>(&rtn_margins);
        case SO_BREAK: return reinterpret_cast<SoRtn>(&rtn_break);
        case SO_SECTION: return reinterpret_cast<SoRtn>(&rtn_section);
        case SO_SPACING: return reinterpret_cast<SoRtn>(&rtn_spacing);
        default: return nullptr;
    }
}

}  // namespace

Recorder::Recorder() { live().insert(this); }

// Once the address is out of the set, a late call carrying it counts as stray and does not touch
// the dead object.
Recorder::~Recorder() { live().erase(this); }

// The word is only compared with the stored addresses, not followed, so any value may be passed. A
// new Recorder at the address of a dead one also matches the old word.
Recorder *Recorder::lookup(VwUser u1) {
    auto *r = reinterpret_cast<const Recorder *>(u1);
    return live().count(r) ? const_cast<Recorder *>(r) : nullptr;
}

int Recorder::stray_calls() { return strays; }

VwUser Recorder::user1() const { return reinterpret_cast<VwUser>(this); }

// Differs from user1 in every bit, so that a word cut to 32 bits, or the two
// words swapped, shows.
VwUser Recorder::user2() const { return ~user1(); }

// The first user word has already matched in the lookup, so only the second is checked here. A
// wrong one marks the line but still keeps it, so the order of the trace is preserved.
void Recorder::add(std::string line, VwUser u2) {
    if (u2 != user2()) {
        ++badUserWords;
        line += " !user";
    }
    lines_.push_back(std::move(line));
}

void Recorder::install(DxProc *p, bool traps) {
    install_routines(p, traps);
    set_user(p);
}

void Recorder::install_routines(DxProc *p, bool traps) {
    for (int id = SO_RTN_MIN_ID; id <= SO_RTN_MAX_ID; ++id) {
        SoRtn r = routine_for(id);
        // A trap fills only a slot without a recording routine. With traps off such an id is
        // skipped, and whatever was installed for it stays.
        if (r == nullptr && traps) r = reinterpret_cast<SoRtn>(kTraps[id - 1]);
        if (r != nullptr) VwSetSoRtn(static_cast<int16_t>(id), r, p);
    }
}

// Ids not in the list are left as they were, not cleared. A listed id without a recording routine
// passes a null pointer on.
void Recorder::install_only(DxProc *p, std::initializer_list<int> ids) {
    for (int id : ids) VwSetSoRtn(static_cast<int16_t>(id), routine_for(id), p);
    set_user(p);
}

void Recorder::set_user(DxProc *p) const { VwSetUser(user1(), user2(), p); }

// Copies the lines from taken_ onward and moves the mark, while lines() still shows the whole
// trace. With 5 lines and a mark of 3 it returns the last 2 and sets the mark to 5.
Lines Recorder::take() {
    Lines out(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
    taken_ = lines_.size();
    return out;
}

void Recorder::clear() {
    lines_.clear();
    // The mark must go back with the lines, or take() would start beyond the end of the shorter
    // list. The break and user word counters keep their values.
    taken_ = 0;
}

namespace so {

// Only 0x20 to 0x7E print as themselves: 0x41 gives SoChar('A'), 0x7F gives SoChar(0x7F).
std::string chr(int ch) {
    char buf[32];
    if (ch >= 0x20 && ch < 0x7F) {
        std::snprintf(buf, sizeof buf, "SoChar('%c')", ch);
    } else {
        std::snprintf(buf, sizeof buf, "SoChar(0x%02X)", static_cast<unsigned>(ch));
    }
    return buf;
}

Lines text(std::string_view s) {
    Lines out;
    // Reading each byte as unsigned keeps 0x80 and above positive, so 0x80 becomes SoChar(0x80)
    // and not a sign-extended value.
    for (unsigned char c : s) out.push_back(chr(c));
    return out;
}

std::string special(int code) { return "SoSpecial" + args({code, 1}); }
std::string attr(int a, int on) { return "SoAttr" + args({a, on}); }
std::string pitch(int v) { return "SoPitch" + args({v}); }
std::string align(int a) { return "SoAlign" + args({a}); }
std::string indents(int l, int r, int f) { return "SoIndents" + args({l, r, f}); }
std::string tabs_begin() { return "SoTabsBegin()"; }
std::string tabs_end() { return "SoTabsEnd()"; }
std::string tab(int type, int pos) {
    return "SoTab" +
           args({type, type == SO_TAB_TYPE_4 ? SO_TAB_ALIGN_CHAR : 0, SO_TAB_LEADER, pos});
}
std::string margins() { return "SoMargins" + args({SO_MARGIN_LEFT, SO_MARGIN_RIGHT}); }
std::string brk(int kind) { return "SoBreak" + args({kind, 0}); }
std::string section() { return "SoSection(0)"; }
std::string spacing(int twips) { return "SoSpacing" + args({3, twips, 0, 0}); }

}  // namespace so

std::string text_of(const Lines &lines) {
    std::string out;
    for (const std::string &l : lines) {
        unsigned ch;
        // The quoted form is 11 characters long with the character at index 8, so even a quote
        // mark as the character is read correctly. Other values come from the two hex digits
        // below.
        if (l.size() == 11 && l.compare(0, 8, "SoChar('") == 0) {
            out += l[8];
        } else if (std::sscanf(l.c_str(), "SoChar(0x%2X)", &ch) == 1) {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

}  // namespace dxt
