// Units and fixed places of a DX document.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

// The body begins at this offset in both generations.
inline constexpr uint32_t kBodyStart = DX_BODY_START;

// A ruler counts in columns of a tenth of an inch (144 twips); its "J"
// letter counts in units of two columns.
inline constexpr int32_t kTwipsPerColumn = DX_TWIPS_PER_COLUMN;
inline constexpr int32_t kTwipsPerRightUnit = 2 * kTwipsPerColumn;

// Column 79, the default right text edge.  The host is told the right indent
// as its distance from here.
inline constexpr int32_t kRightEdgeColumn79 = DX_RIGHT_EDGE;

// A pitch command's number n, 1 to 20, gives SoPitch 240 / n across the
// page and a line spacing of an inch / n down it.
inline constexpr int32_t kPitchAcross = 240;
inline constexpr int32_t kTwipsPerInch = DX_TWIPS_PER_INCH;
inline constexpr int kPitchLowest = 1;
inline constexpr int kPitchHighest = 20;

// Twips per line.
inline constexpr uint16_t kSingleSpacing = SO_SPACING_SINGLE;
inline constexpr uint16_t kDoubleSpacing = SO_SPACING_DOUBLE;
inline constexpr uint16_t kOneAndAHalfSpacing = SO_SPACING_ONE_HALF;
inline constexpr uint16_t kHalfSpacing = SO_SPACING_HALF;

// The page margins every ruler sends: half an inch and eight inches.
inline constexpr int32_t kLeftMargin = SO_MARGIN_LEFT;
inline constexpr int32_t kRightMargin = SO_MARGIN_RIGHT;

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
