// A quick look at a generation-3.0 document's record framing, in the bytes
// identification has read anyway: a record length out of range after the
// first record means damage (identification already refuses a bad first
// one), and the viewer says so above the text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxview {

// The offset of the first record length out of range after the first
// record, among those lying wholly inside head[0..n); 0 when there is none
// or the document is not of generation 3.0.
uint64_t broken_record_at(const uint8_t *head, size_t n);

}  // namespace dxview
