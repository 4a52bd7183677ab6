// The instance lifecycle: allocation, binding a host file, the user words
// and the routine slots.
#include <cstdlib>

#include "decoder/dx_proc.h"
#include "decoder/routines.h"

extern "C" {

// The record is zero-filled, so values that nothing has set yet (the
// checkpoint position, the tab stops beyond the last ruler's) are 0.
DxProc *VwAllocProc(void) { return static_cast<DxProc *>(std::calloc(1, sizeof(DxProc))); }

void VwFreeProc(DxProc *p) { std::free(p); }

// With nowhere to store it, no stream is made (it could never be released);
// the routine slots are reset all the same.
void VwLocalUp(HostFile f, VwCharStream **out, DxProc *p) {
    if (out != nullptr) *out = VwBlockToChar(f);
    if (p == nullptr) return;
    for (SoRtn &slot : p->rtn) slot = dx::dummy_routine();
    // A ruler kept from another binding may belong to another file.
    p->ruler.valid = false;
}

// The instance keeps nothing of the binding but its routines, which the
// next VwLocalUp resets: it is not needed here.
void VwLocalDown(VwCharStream *s, HostFile *out, DxProc * /*p*/) {
    HostFile f = VwCharToBlock(s);
    if (out != nullptr) *out = f;
}

void VwSetUser(VwUser u1, VwUser u2, DxProc *p) {
    if (p == nullptr) return;
    p->user1 = u1;
    p->user2 = u2;
}

void VwSetSoRtn(int16_t id, SoRtn rtn, DxProc *p) {
    if (p == nullptr || id < SO_RTN_MIN_ID || id > SO_RTN_MAX_ID) return;
    p->rtn[dx::routine_slot(id)] = rtn != nullptr ? rtn : dx::dummy_routine();
}

}  // extern "C"
