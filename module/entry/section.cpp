// Sections.  A DX document is a single section: VwStreamSection tells the
// host of it, and there is no section data to hand out or take back.
#include "decoder/dx_proc.h"
#include "decoder/routines.h"

extern "C" {

int32_t VwStreamSection(VwCharStream * /*s*/, DxProc *p) {
    if (p != nullptr) dx::send_section(p);
    return 0;
}

// No section data: a DX document has no per-section state beyond DxSave.
void VwGetSectionData(void * /*a*/, void * /*b*/) {}

void VwSetSectionData(void * /*a*/, void * /*b*/) {}

}  // extern "C"
