// A checkpoint's bytes kept small: the decoding state is mostly zero bytes
// (the tab positions of a ruler with few stops, flags that are off), so it
// is stored as runs of zeros and runs of other bytes.  The bytes stay
// opaque: packing and unpacking give back exactly what the module wrote.
// dxview keeps its checkpoints so, and dxgrep's index stores them so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dxhost {

// Each group: a count of zero bytes (0..255), a count of literal bytes
// (0..255), then the literals.
std::vector<uint8_t> pack_state(const uint8_t *bytes, size_t n);
// Writes exactly `n` bytes to `out`; false when `packed` does not make n.
bool unpack_state(const std::vector<uint8_t> &packed, uint8_t *out, size_t n);

}  // namespace dxhost
