/*
 * Hands each byte of a buffer, in order, to the routine behind a function pointer, passing both
 * user words through and ignoring its answer.
 */
#include "lib_loop.h"

extern "C" __attribute__((visibility("default"))) void dxbench_lib_loop(const uint8_t *bytes,
                                                                        std::size_t size,
                                                                        SoCharFn deliver, VwUser u1,
                                                                        VwUser u2) {
    for (const uint8_t *b = bytes, *e = bytes + size; b != e; ++b) deliver(*b, u1, u2);
}
