// Units and fixed places of a DX document.
#pragma once

#include <cstdint>

namespace dx {

// The body begins at this offset in both generations.
inline constexpr uint32_t kBodyStart = 118;

// A ruler counts in columns of a tenth of an inch (144 twips); its "J"
// letter counts in units of two columns.
inline constexpr int32_t kTwipsPerColumn = 144;
inline constexpr int32_t kTwipsPerRightUnit = 288;

// Column 79, the default right text edge.  The host is told the right indent
// as its distance from here.
inline constexpr int32_t kRightEdgeColumn79 = 11376;

// Twips per line.
inline constexpr uint16_t kSingleSpacing = 240;
inline constexpr uint16_t kDoubleSpacing = 480;
inline constexpr uint16_t kOneAndAHalfSpacing = 360;
inline constexpr uint16_t kHalfSpacing = 120;

// The page margins every ruler sends: half an inch and eight inches.
inline constexpr int32_t kLeftMargin = 720;
inline constexpr int32_t kRightMargin = 11520;

// Arithmetic on values that may come from a checkpoint, which the host
// hands back unchecked: wraps in two's complement instead of overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The right indent as the host is told it.
inline int32_t right_indent_for_host(int32_t rightIndent) {
    return wrap_sub(kRightEdgeColumn79, rightIndent);
}

}  // namespace dx
