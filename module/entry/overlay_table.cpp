// The file types this filter reads, with their format names: ten entries
// of 44 bytes (a 16-bit id in the platform's byte order, the byte 0x78, a
// NUL-padded name); entries 2 to 9 are empty.
#include <bit>

#include "dxfilter/dxfilter.h"
#include "entry/overlay.h"

static_assert(std::endian::native == std::endian::little,
              "the ids of the file-type table are laid out little-endian");

// Each entry spelled as it lies in the table: the id, low byte first; "x",
// the byte 0x78; the format name and the NULs that fill its field.
// clang-format off
#define DX_OVERLAY_ENTRY_30 \
    "\xFD\x03" "x" "DEC DX 3.0 and below" \
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
#define DX_OVERLAY_ENTRY_31 \
    "\x35\x04" "x" "DEC DX 3.1" \
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
// clang-format on

static_assert(sizeof(DX_OVERLAY_ENTRY_30) - 1 == dx::kOverlayEntrySize);
static_assert(sizeof(DX_OVERLAY_ENTRY_31) - 1 == dx::kOverlayEntrySize);

// Entry 0: generation 3.0 and below, id 0x03FD.  Entry 1: generation 3.1,
// id 0x0435.  Entries 2 to 9: zero.
extern "C" const uint8_t VwDxOverlayId[440] = DX_OVERLAY_ENTRY_30 DX_OVERLAY_ENTRY_31;

#undef DX_OVERLAY_ENTRY_30
#undef DX_OVERLAY_ENTRY_31
