// A document held in memory, read through the same HostFile as a file on
// disk: the bytes are copied once into an anonymous in-memory file (memfd),
// which FdFile then reads, moves in and measures like any regular file.
#pragma once

#include "host/host_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dxhost {

// An FdFile over a copy of `bytes`; null with *error set when the in-memory
// file cannot be made or the bytes exceed the module's 4 GiB.  A document
// in memory has no directory: sibling opens (open code 9) from it find
// nothing.
FdFile::Ptr open_memory(std::span<const uint8_t> bytes, std::string *error);

}  // namespace dxhost
