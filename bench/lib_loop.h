// Baseline (c): the per-byte loop of baseline (a), compiled into a shared
// library of its own and calling a routine of the host's executable through
// a pointer, as a decoder in a module must.  A call from a library into the
// executable costs more than one inside the executable, so this is the true
// limit of any module that delivers characters one call at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxfilter/dxfilter.h"

extern "C" void dxbench_lib_loop(const uint8_t *bytes, std::size_t size, SoCharFn deliver,
                                 VwUser u1, VwUser u2);
