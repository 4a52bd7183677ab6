// Moves of the character stream, shared by the host entries and the decoder.
#pragma once

#include <cstdint>

#include "stream/char_stream.h"

namespace dx {

// whence 1: from the current position; 2: from the end of the file (the
// host's answer); any other value: from the start.  0, or -1 when the host
// fails to move or to report its position.
int32_t stream_seek(VwCharStream *s, int32_t offset, int16_t whence);

// An absolute move whose result the caller does not need (giving back a
// look-ahead, re-reading a ruler).
inline void stream_return_to(VwCharStream *s, uint32_t pos) {
    stream_seek(s, static_cast<int32_t>(pos), 0);
}

}  // namespace dx
