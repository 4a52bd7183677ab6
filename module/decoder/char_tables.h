// Where each map lies in the character table.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

struct CharMap {
    int first;        // entry of the first source byte
    int32_t lowest;   // the first source byte the map covers
    int32_t highest;  // the last
};

inline constexpr CharMap kSet2Map{0, 0x20, 0x7F};
inline constexpr CharMap kSet3Map{96, 0x20, 0x7F};
inline constexpr CharMap kSet4Map{192, 0x60, 0x7F};
inline constexpr int kBarMapFirst = 224;
// The bar map holds one row of four per set, sets 2, 3 and 4 in order.
inline constexpr int kBarMapRow = 4;
inline constexpr int32_t kCharSet2 = 2;
inline constexpr int32_t kCharSet3 = 3;
inline constexpr int32_t kCharSet4 = 4;
inline constexpr int kCharTableMapsEnd = 236;

}  // namespace dx
