// Whether a file is a DX document, decided by the host from the shape the
// format guarantees, before the module sees a byte of it.  The module
// accepts anything (its first byte picks the generation, nothing else is
// looked at), so without this a picture or a program "converts" to garbage.
//
// The rule, on the first kIdentifyBytes bytes of the file:
//   1. The file holds the whole 118-byte header ("empty file", "shorter than
//      the 118-byte header").
//   2. Byte 0 is the generation mark: 0x74 ("t") for DEC DX 3.0 and below,
//      any other value for DEC DX 3.1.
//   3. The other 117 bytes of the header are zero ("header bytes are not
//      zero").
//   4. Generation 3.0: the body is a chain of records, each a 16-bit
//      little-endian length of 1 to 32,768 content bytes followed by them;
//      the first record's length must be in that range ("first record
//      length N is out of range").  A record that runs past the end of a
//      short file is damage, not a different kind of file: it passes here
//      and the conversion warns about it.
//   Generation 3.1 frames its body in lines whose ends carry nothing (a
//   carriage return and the byte after it), so any body frames; the header
//   decides.
#pragma once

#include "host/body_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dxhost {

struct Identity {
    bool dx = false;         // a DX document by the documented rule
    std::string generation;  // "3.0" or "3.1" when dx
    std::string formatName;  // the generation's format name, when dx
    std::string reason;      // why not, when !dx (short, lower case, e.g. "empty file")
    int osError = 0;         // errno when the file could not be opened or read (reason says it)
};

constexpr size_t kIdentifyBytes = 4096;  // the most the rule looks at

// `n` is the number of bytes available at `head` (all of a short file).
Identity identify(const uint8_t *head, size_t n);

// Opens `path` without blocking (a FIFO or a device cannot hold the open),
// reads its head and applies identify().  A directory, an open or read that
// fails: dx false, reason from the OS, osError set.
Identity identify_file(const std::string &path);

}  // namespace dxhost
