// Thin, checked calls of a host block file's operations.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

inline bool host_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
    return f->read != nullptr && f->read(f, dest, wanted, count) == 0;
}

inline bool host_seek(HostFile f, uint16_t whence, int32_t offset) {
    return f->seek != nullptr && f->seek(f, whence, offset) == 0;
}

inline bool host_tell(HostFile f, uint32_t *pos) {
    return f->tell != nullptr && f->tell(f, pos) == 0;
}

}  // namespace dx
