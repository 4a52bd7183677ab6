// The filter instance record: everything the filter knows about one open
// document.  Its leading 452 bytes (DxSave) are the whole decoding state and
// the unit of a checkpoint; the rest belongs to the binding of the instance.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxfilter/dxfilter.h"
#include "decoder/ruler_replay.h"

inline constexpr int kRoutineSlots = 65;

namespace dx {
struct BufferRun;
}

struct DxProc {
    DxSave save;
    // 1 when attribute 2 was switched on in the tab context; cleared at the
    // start of every read call.  It belongs to one read call like the fields
    // of ReadCallState, but the mode escapes are decoded by dx_check_mode, an
    // exported entry that is handed only the code, the tab flag, the stream
    // and the instance: the instance is the one place that entry can keep a
    // note in.  It lies outside DxSave, so no checkpoint carries it.
    uint16_t attr2Pending;
    // The DX generation, 30 or 31, set only by VwStreamOpen.
    int16_t dxVersion;
    // The host routines, in the order of ids 1 to 13, 15, 16, 14, 17 to 65.
    // The order is part of the instance record's layout as hosts have always
    // known it (the slot of id 14 follows those of ids 15 and 16), so it is
    // kept; the decoder never depends on it, as every routine is looked up by
    // its id through dx::routine_slot.
    SoRtn rtn[kRoutineSlots];
    VwUser user1;
    VwUser user2;
    // The run of text being handed to the host, or null (the stream's
    // `run`, seen from the instance for VwGetData).
    const dx::BufferRun *run;
    // The last ruler re-sent, for playing back at the next re-send.
    dx::RulerReplay ruler;
};

static_assert(sizeof(DxSave) == DX_SAVE_SIZE, "a checkpoint is 452 bytes");
static_assert(offsetof(DxProc, save) == 0, "DxSave leads the instance record");
static_assert(offsetof(DxSave, savedPos) == 0);
static_assert(offsetof(DxSave, recCount) == 4);
static_assert(offsetof(DxSave, rulerPos) == 8);
static_assert(offsetof(DxSave, rulerRecCount) == 12);
static_assert(offsetof(DxSave, leftIndent) == 16);
static_assert(offsetof(DxSave, rightIndent) == 20);
static_assert(offsetof(DxSave, firstIndent) == 24);
static_assert(offsetof(DxSave, tabPos) == 28);
static_assert(offsetof(DxSave, lineSpacing) == 428);
static_assert(offsetof(DxSave, attr2On) == 430);
static_assert(offsetof(DxSave, attr4On) == 431);
static_assert(offsetof(DxSave, attr11On) == 432);
static_assert(offsetof(DxSave, attr10On) == 433);
static_assert(offsetof(DxSave, curAlign) == 434);
static_assert(offsetof(DxSave, lookAheadState) == 436);
static_assert(offsetof(DxSave, modeBits) == 438);
static_assert(offsetof(DxSave, mode39On) == 440);
static_assert(offsetof(DxSave, reserved) == 442);
static_assert(sizeof(SoTabStop) == 12);
static_assert(offsetof(SoTabStop, alignChar) == 2);
static_assert(offsetof(SoTabStop, leader) == 4);
static_assert(offsetof(SoTabStop, position) == 8);
static_assert(sizeof(VwRtns) == 19 * sizeof(void *));
static_assert(offsetof(VwFileInfo, name) == 4);
static_assert(sizeof(SiblingSpec) == sizeof(HostFile) + 256);
static_assert(offsetof(SiblingSpec, name) == sizeof(HostFile));

namespace dx {

// Slot index of a routine id (1..65): ids 15 and 16 come before id 14.
constexpr int routine_slot(int id) {
    return id < 14 ? id - 1 : id == 14 ? 15 : id <= 16 ? id - 2 : id - 1;
}

static_assert(routine_slot(1) == 0 && routine_slot(13) == 12);
static_assert(routine_slot(15) == 13 && routine_slot(16) == 14);
static_assert(routine_slot(14) == 15 && routine_slot(17) == 16);
static_assert(routine_slot(65) == 64);

}  // namespace dx
