// The entry table that a host obtains with VwGetRtns, the default routine,
// the allocation helper and the entries that do nothing.
#include <cstdarg>
#include <cstdlib>

#include "dxfilter/dxfilter.h"

namespace {

template <typename Fn>
void (*as_slot(Fn fn))(void) {
    return reinterpret_cast<void (*)(void)>(fn);
}

}  // namespace

extern "C" {

void VwGetRtns(VwRtns *rtns, uint16_t version) {
    if (rtns == nullptr) return;
    void (**slot)(void) = rtns->slot;
    slot[VW_SLOT_STREAM_OPEN] = as_slot(&VwStreamOpen);
    slot[VW_SLOT_STREAM_SECTION] = as_slot(&VwStreamSection);
    slot[VW_SLOT_STREAM_READ] = as_slot(&VwStreamRead);
    slot[VW_SLOT_STREAM_TELL] = as_slot(&VwStreamTell);
    slot[VW_SLOT_STREAM_SEEK] = as_slot(&VwStreamSeek);
    slot[VW_SLOT_GET_INFO] = as_slot(&VwGetInfo);
    slot[VW_SLOT_GET_DATA] = as_slot(&VwGetData);
    slot[VW_SLOT_SET_DATA] = as_slot(&VwSetData);
    slot[VW_SLOT_LOCAL_UP] = as_slot(&VwLocalUp);
    slot[VW_SLOT_LOCAL_DOWN] = as_slot(&VwLocalDown);
    slot[VW_SLOT_ALLOC_PROC] = as_slot(&VwAllocProc);
    slot[VW_SLOT_FREE_PROC] = as_slot(&VwFreeProc);
    slot[VW_SLOT_SET_USER] = as_slot(&VwSetUser);
    slot[VW_SLOT_SET_SO_RTN] = as_slot(&VwSetSoRtn);
    slot[VW_SLOT_STREAM_CLOSE] = as_slot(&VwStreamClose);
    // Slots 15 and 16 belong to entries this filter does not have.
    slot[VW_SLOT_NULL_15] = nullptr;
    slot[VW_SLOT_NULL_16] = nullptr;
    slot[VW_SLOT_STREAM_READ_RECORD] = as_slot(&VwStreamReadRecord);
    // Slot 18 exists only in the tables of hosts of version 19 and later.
    if (version >= VW_VERSION_DO_SPECIAL) slot[VW_SLOT_DO_SPECIAL] = as_slot(&VwDoSpecial);
}

intptr_t SODummy(intptr_t first, ...) { return first; }

// The second argument is ignored: zero-filled memory from the C heap serves
// every caller.  A size of 0 still gives a pointer of its own.
void *SUAlloc(uint32_t size, intptr_t /*ignored*/) { return std::calloc(1, size == 0 ? 1 : size); }

// Closing holds nothing to release: the stream and the instance are
// released by VwLocalDown and VwFreeProc.
void VwStreamClose(VwCharStream * /*s*/, DxProc * /*p*/) {}

// A DX document is read as a stream of routine calls only: there are no
// records to hand out and no special operations, so these do nothing.
void VwStreamReadRecord(void * /*a*/, void * /*b*/, void * /*c*/) {}

void VwDoSpecial(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, ...) {}

}  // extern "C"
