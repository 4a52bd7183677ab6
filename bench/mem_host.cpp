/*
 * Supplies two sets of host routines, a quiet one and a counting one, and installs either in a
 * DxProc. Routines that need state find their HostCounts through the first user word, which
 * install_routines fills with the record's address, so the record must live as long as decoding
 * goes on. In both sets the break routine is the one whose answer can differ from 0.
 */
#include "mem_host.h"

#include <cstring>

namespace dxbench {

namespace {

// No check is made here: a zero or stale user word becomes a bad pointer as soon as a routine uses
// it.
HostCounts *counts_of(VwUser u) { return reinterpret_cast<HostCounts *>(u); }

// The quiet routines: nothing but SoBreak's answer.
int32_t q_special(int32_t, int32_t, VwUser, VwUser) { return 0; }
int32_t q_attr(int32_t, int32_t, VwUser, VwUser) { return 0; }
int32_t q_one(int32_t, VwUser, VwUser) { return 0; }
int32_t q_indents(int32_t, int32_t, int32_t, VwUser, VwUser) { return 0; }
int32_t q_none(VwUser, VwUser) { return 0; }
int32_t q_tab(const SoTabStop *, VwUser, VwUser) { return 0; }
int32_t q_margins(int32_t, int32_t, VwUser, VwUser) { return 0; }
int32_t q_spacing(int32_t, int32_t, int32_t, int32_t, VwUser, VwUser) { return 0; }
// Kind 2 sets `ended` and answers 0 whatever stopAtBreak holds; any other kind answers
// stopAtBreak.
int32_t q_break(int32_t kind, int32_t, VwUser u1, VwUser) {
    HostCounts *c = counts_of(u1);
    if (kind == 2) {
        c->ended = true;
        return 0;
    }
    return c->stopAtBreak;
}

// The counting routines.
int32_t c_char(int32_t, VwUser u1, VwUser) {
    ++counts_of(u1)->chars;
    return 0;
}
// The comma operator counts first and then yields 0, so the new count is not returned as the
// routine's answer.
int32_t c_special(int32_t, int32_t, VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_attr(int32_t, int32_t, VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_one(int32_t, VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_indents(int32_t, int32_t, int32_t, VwUser u1, VwUser) {
    return ++counts_of(u1)->calls, 0;
}
int32_t c_none(VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_tab(const SoTabStop *, VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_margins(int32_t, int32_t, VwUser u1, VwUser) { return ++counts_of(u1)->calls, 0; }
int32_t c_spacing(int32_t, int32_t, int32_t, int32_t, VwUser u1, VwUser) {
    return ++counts_of(u1)->calls, 0;
}
// Every kind counts as a call, but kind 1 alone as a break. Three breaks of kind 1 and a closing
// kind 2 leave calls at 4, breaks at 3 and `ended` true. The answer comes from q_break, so both
// sets stop at the same places.
int32_t c_break(int32_t kind, int32_t flags, VwUser u1, VwUser u2) {
    HostCounts *c = counts_of(u1);
    ++c->calls;
    if (kind == 1) ++c->breaks;
    return q_break(kind, flags, u1, u2);
}

// The cast drops the routine's signature, so the compiler cannot tell whether it fits the id; each
// pair below has to be matched by hand.
template <typename Fn>
void set(DxProc *p, int16_t id, Fn fn) {
    VwSetSoRtn(id, reinterpret_cast<SoRtn>(fn), p);
}

}  // namespace

int32_t noop_char(int32_t, VwUser, VwUser) { return 0; }

void mem_file_init(MemFile *f, const uint8_t *data, std::size_t size) {
    f->reset(data, size);
    f->logging = false;
}

// The user word is set in both modes because q_break reads and writes the record too: `counts`
// must point at a record even when counting is off.
void install_routines(DxProc *p, HostCounts *counts, bool counting) {
    VwSetUser(reinterpret_cast<VwUser>(counts), 0, p);
    if (counting) {
        set(p, SO_CHAR, c_char);
        set(p, SO_SPECIAL, c_special);
        set(p, SO_ATTR, c_attr);
        set(p, SO_PITCH, c_one);
        set(p, SO_ALIGN, c_one);
        set(p, SO_INDENTS, c_indents);
        set(p, SO_TABS_BEGIN, c_none);
        set(p, SO_TABS_END, c_none);
        set(p, SO_TAB, c_tab);
        set(p, SO_MARGINS, c_margins);
        set(p, SO_BREAK, c_break);
        set(p, SO_SECTION, c_one);
        set(p, SO_SPACING, c_spacing);
    } else {
        set(p, SO_CHAR, noop_char);
        set(p, SO_SPECIAL, q_special);
        set(p, SO_ATTR, q_attr);
        set(p, SO_PITCH, q_one);
        set(p, SO_ALIGN, q_one);
        set(p, SO_INDENTS, q_indents);
        set(p, SO_TABS_BEGIN, q_none);
        set(p, SO_TABS_END, q_none);
        set(p, SO_TAB, q_tab);
        set(p, SO_MARGINS, q_margins);
        set(p, SO_BREAK, q_break);
        set(p, SO_SECTION, q_one);
        set(p, SO_SPACING, q_spacing);
    }
}

}  // namespace dxbench
