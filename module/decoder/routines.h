// The one place that calls the host's output routines, the characters of a
// text run included.
//
// Each routine is looked up by its id and called through the typed pointer
// of that id with the user words last.  A slot that holds SODummy is never
// called (calling through a pointer of another type is undefined): the
// result SODummy would give, its first argument, is taken instead.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"
#include "decoder/dx_proc.h"
#include "stream/char_stream.h"

namespace dx {

inline SoRtn dummy_routine() { return reinterpret_cast<SoRtn>(&SODummy); }

template <typename Fn>
inline Fn routine(const DxProc *p, int id) {
    SoRtn r = p->rtn[routine_slot(id)];
    return r == dummy_routine() ? nullptr : reinterpret_cast<Fn>(r);
}

inline void send_char(DxProc *p, int32_t ch) {
    if (auto f = routine<SoCharFn>(p, SO_CHAR)) f(ch, p->user1, p->user2);
}

// The character routine and the user words, read once for a run of text:
// a host that changes its routines from inside SoChar sees the change from
// the next run on.  `deliver` is null where the slot holds SODummy.
struct CharRun {
    SoCharFn deliver;
    VwUser u1;
    VwUser u2;
};

inline CharRun char_run(const DxProc *p) {
    return {routine<SoCharFn>(p, SO_CHAR), p->user1, p->user2};
}

// The bytes from `cur` up to `end`, or to the first whose entry in
// `textClass` is 0, go to SoChar with the routine and the user words of
// `run`; returns where they stopped.  With `lead` set the first byte is the
// lead byte of the run (a text byte), which goes to the routine the
// instance holds then, as send_char would send it; `run` is read from the
// instance after that call.  A function of its own, so that what the loop
// keeps across the host's calls (the bytes' place, the routine and the
// user words) fits the registers that the calls preserve.  The place of
// the byte being handed out is kept in this function's frame, where
// `place.at` finds it for a host that asks for the position from inside
// SoChar (one store per byte, no register).  The test of each byte's class
// is made as the bytes go out, where it fills the latency of the host's
// call, and the loop ends in one branch the predictor cannot know.
[[gnu::noinline]] inline const uint8_t *send_text_run(const uint8_t *cur, const uint8_t *end,
                                                      bool lead, CharRun &run, const DxProc *p,
                                                      BufferRun &place, const uint8_t *textClass) {
    const uint8_t *handing = cur;
    place.at = &handing;
    if (lead) {
        if (auto f = routine<SoCharFn>(p, SO_CHAR)) f(*cur, p->user1, p->user2);
        ++cur;
        run = char_run(p);
    }
    const SoCharFn deliver = run.deliver;
    const VwUser u1 = run.u1, u2 = run.u2;
    if (deliver != nullptr) {
        for (; cur != end && textClass[*cur] != 0; ++cur) {
            handing = cur;
            deliver(*cur, u1, u2);
        }
    } else {
        while (cur != end && textClass[*cur] != 0) ++cur;
    }
    place.at = nullptr;
    return cur;
}

inline void send_special(DxProc *p, int32_t code) {
    if (auto f = routine<SoSpecialFn>(p, SO_SPECIAL)) f(code, 1, p->user1, p->user2);
}

inline void send_attr(DxProc *p, int32_t attr, int32_t on) {
    if (auto f = routine<SoAttrFn>(p, SO_ATTR)) f(attr, on, p->user1, p->user2);
}

inline void send_pitch(DxProc *p, int32_t value) {
    if (auto f = routine<SoPitchFn>(p, SO_PITCH)) f(value, p->user1, p->user2);
}

inline void send_align(DxProc *p, int32_t align) {
    if (auto f = routine<SoAlignFn>(p, SO_ALIGN)) f(align, p->user1, p->user2);
}

inline void send_indents(DxProc *p, int32_t left, int32_t right, int32_t first) {
    if (auto f = routine<SoIndentsFn>(p, SO_INDENTS)) f(left, right, first, p->user1, p->user2);
}

inline void send_tabs_begin(DxProc *p) {
    if (auto f = routine<SoTabsBeginFn>(p, SO_TABS_BEGIN)) f(p->user1, p->user2);
}

inline void send_tabs_end(DxProc *p) {
    if (auto f = routine<SoTabsEndFn>(p, SO_TABS_END)) f(p->user1, p->user2);
}

inline void send_tab(DxProc *p, const SoTabStop *stop) {
    if (auto f = routine<SoTabFn>(p, SO_TAB)) f(stop, p->user1, p->user2);
}

inline void send_margins(DxProc *p, int32_t left, int32_t right) {
    if (auto f = routine<SoMarginsFn>(p, SO_MARGINS)) f(left, right, p->user1, p->user2);
}

// The host's answer; 1 to kind 1 ends the read call.
inline int32_t send_break(DxProc *p, int32_t kind) {
    if (auto f = routine<SoBreakFn>(p, SO_BREAK)) return f(kind, 0, p->user1, p->user2);
    return kind;
}

inline void send_section(DxProc *p) {
    if (auto f = routine<SoSectionFn>(p, SO_SECTION)) f(0, p->user1, p->user2);
}

inline void send_spacing(DxProc *p, int32_t spacing) {
    if (auto f = routine<SoSpacingFn>(p, SO_SPACING)) f(3, spacing, 0, 0, p->user1, p->user2);
}

}  // namespace dx
