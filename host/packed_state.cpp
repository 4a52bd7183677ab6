/*
 * Packs bytes into groups of zeros and literals, and unpacks them again into a buffer of known
 * size. The packed form holds no total length, so the caller must supply it when unpacking.
 */
#include "host/packed_state.h"

#include <algorithm>
#include <cstring>

namespace dxhost {

// Every group takes at least one byte, so the loop ends. A run over 255 is split: 300 zeros and a
// 7 become 255, 0, then 45, 1, 7.
std::vector<uint8_t> pack_state(const uint8_t *bytes, size_t n) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t zeros = 0;
        while (i + zeros < n && zeros < 255 && bytes[i + zeros] == 0) ++zeros;
        i += zeros;
        size_t lits = 0;
        while (i + lits < n && lits < 255 && bytes[i + lits] != 0) ++lits;
        out.push_back(static_cast<uint8_t>(zeros));
        out.push_back(static_cast<uint8_t>(lits));
        out.insert(out.end(), bytes + i, bytes + i + lits);
        i += lits;
    }
    out.shrink_to_fit();
    return out;
}

bool unpack_state(const std::vector<uint8_t> &packed, uint8_t *out, size_t n) {
    size_t at = 0, i = 0;
    while (i + 1 < packed.size()) {
        const size_t zeros = packed[i], lits = packed[i + 1];
        i += 2;
        // Both bounds are checked before the group is written, so `out` is never overrun; groups
        // before a bad one have already been written.
        if (at + zeros + lits > n || i + lits > packed.size()) return false;
        std::memset(out + at, 0, zeros);
        at += zeros;
        std::memcpy(out + at, packed.data() + i, lits);
        at += lits;
        i += lits;
    }
    // A lone byte left after the last group makes this false too.
    return at == n && i == packed.size();
}

}  // namespace dxhost
