// The host's routines for the benchmarks, and their host file: the shared
// in-memory host file of the tests (tests/support/mem_file.h) with its text
// log off, so that reading costs a copy and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxfilter/dxfilter.h"
#include "support/mem_file.h"

namespace dxbench {

using dxt::MemFile;

// The document's bytes into `f`, the host at position 0, the log off.
void mem_file_init(MemFile *f, const uint8_t *data, std::size_t size);
inline HostFile as_host_file(MemFile *f) { return f->handle(); }

// What the routines below report back through the first user word.
struct HostCounts {
    uint64_t chars = 0;
    uint64_t calls = 0;       // every routine other than SoChar
    uint64_t breaks = 0;      // kind 1
    bool ended = false;       // SoBreak kind 2 seen
    int32_t stopAtBreak = 0;  // SoBreak's answer to kind 1
};

// Installs a routine for each of the 13 ids the module calls.  With
// `counting` the routines count into the HostCounts in user word 1;
// otherwise they do nothing but answer SoBreak (from the same record).
void install_routines(DxProc *p, HostCounts *counts, bool counting);

// The no-op character routine that both the decoder and the baseline loop
// call; defined out of line so that no caller can see into it.
int32_t noop_char(int32_t ch, VwUser u1, VwUser u2);

}  // namespace dxbench
