// Opening a bound document: its starting state, its generation and the
// start of its body.
#include <cstring>

#include "decoder/dx_codes.h"
#include "decoder/dx_proc.h"
#include "decoder/layout_units.h"
#include "entry/overlay.h"
#include "stream/char_stream.h"

namespace {

// The two fields of VwFileInfo: fixed values every host has always been
// given; the filter attaches no meaning to them.
constexpr uint16_t kFileInfoFirst = 120;
constexpr uint16_t kFileInfoSecond = 1;

void set_starting_state(DxSave &save) {
    save.recCount = 0;
    save.rulerPos = 0;
    save.leftIndent = 0;
    save.firstIndent = 0;
    save.rightIndent = dx::kRightEdgeColumn79;
    save.lineSpacing = dx::kSingleSpacing;
    save.attr2On = save.attr4On = save.attr11On = save.attr10On = 0;
    save.curAlign = dx::kAlignNone;
    save.modeBits = 0;
    save.mode39On = 0;
    save.lookAheadState = dx::kNothingAnnounced;
}

}  // namespace

// The two middle arguments are part of the entry's form for every filter;
// a DX document needs neither, so they are ignored.
extern "C" int32_t VwStreamOpen(VwCharStream *s, intptr_t /*ignored1*/, intptr_t /*ignored2*/,
                                VwFileInfo *info, DxProc *p) {
    if (info != nullptr) {
        info->first = kFileInfoFirst;
        info->second = kFileInfoSecond;
    }
    if (p == nullptr || s == nullptr) return -1;
    set_starting_state(p->save);
    p->ruler.valid = false;  // a ruler kept from before belongs to another document

    const int32_t mark = dx::stream_getc(s);
    if (mark < 0) return -1;

    // The body starts at 118 in both generations.
    dx::stream_seek(s, dx::kBodyStart, dx::kFromStart);
    p->dxVersion = mark == dx::kMarkGeneration30 ? dx::kGeneration30 : dx::kGeneration31;
    if (info != nullptr) std::strcpy(info->name, dx::overlay_name(p->dxVersion));
    return 0;
}
