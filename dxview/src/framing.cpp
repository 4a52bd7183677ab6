/*
 * Follows a chain of two-byte, low-byte-first lengths through the bytes given, skipping each
 * record's content, until a length is out of range or the bytes run out.
 */
#include "framing.h"

#include "host/identify.h"

namespace dxview {

uint64_t broken_record_at(const uint8_t *head, size_t n) {
    if (n < dxhost::kHeaderBytes || head[0] != dxhost::kMark30) return 0;
    size_t at = dxhost::kHeaderBytes;
    bool first = true;
    while (at + 2 <= n) {
        const uint32_t len = head[at] | static_cast<uint32_t>(head[at + 1]) << 8;
        if (len < 1 || len > dxhost::kMaxRecord) return first ? 0 : at;
        first = false;
        at += 2 + len;
    }
    return 0;
}

}  // namespace dxview
