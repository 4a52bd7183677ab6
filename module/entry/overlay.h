// Access to the file-type table by DX generation.
#pragma once

#include <cstdint>
#include <cstring>

#include "decoder/dx_codes.h"
#include "dxfilter/dxfilter.h"

namespace dx {

inline constexpr int kOverlayEntrySize = 44;
inline constexpr int kOverlayNameOffset = 3;

// The entry of generation 30 or 31 (any other value counts as 31).
inline const uint8_t *overlay_entry(int dxVersion) {
    return VwDxOverlayId + (dxVersion == kGeneration30 ? 0 : 1) * kOverlayEntrySize;
}

inline uint16_t overlay_id(int index) {
    uint16_t id;
    std::memcpy(&id, VwDxOverlayId + index * kOverlayEntrySize, sizeof id);
    return id;
}

inline const char *overlay_name(int dxVersion) {
    return reinterpret_cast<const char *>(overlay_entry(dxVersion) + kOverlayNameOffset);
}

}  // namespace dx
