// Whether a file is a DX document, judged by the host from what the module
// will read, before the module sees a byte of it.  The module accepts
// anything (its first byte picks the generation, nothing else is looked
// at), so without this a picture or a program "converts" to garbage.
//
// Bytes 1 to 117 of the header are never read by the module, so a document
// carries there whatever its writing program put (zeros, spaces, titles,
// dates, binary values), and they decide nothing.  The evidence, weighed
// over the first kIdentifyBytes bytes of the file:
//   1. Byte 0 picks the generation, as the module does: 0x74 ("t") for
//      DEC DX 3.0 and below, any other value for DEC DX 3.1.
//   2. The body from byte 118 is read through that generation's framing as
//      the record reader reads it (host/body_reader.h): for 3.0 the record
//      lengths chain through the data (a record cut short by the end of the
//      file is damage), for 3.1 the lines end in a byte 13 and one more.
//   3. The content is DX text: not zero bytes alone, not binary (bytes
//      below 32 other than tab, line feed and carriage return, or NUL bytes
//      standing alone, are rare), not mostly bytes above 127, lines not
//      ended by a line feed alone (3.1), and the body syntax shows: at least
//      one control sequence ("|" with the letter of a tab, a paragraph end,
//      a keyword command, a function sequence or a ruler; "{" with a mode
//      code) or the end marker, and no more "|" and "{" bytes that are no
//      control than there are controls.
//   4. libmagic names what the file looks like (host/file_kind.h).  An
//      archive (zip and the office formats built on it, tar, ...) is refused
//      whatever its members hold; any other kind refuses only a file whose
//      body fails the evidence above, and then gives the reason ("PNG image
//      data").  It does not overrule a DX body: its weak rules take some
//      headers for a dBase memo file, a DOS program or LZMA data.  Its
//      database is slow (a DX body takes far longer to judge by it than by
//      the evidence above), so a DX body is put to it only when its bytes
//      hold what an archive begins with (may_be_archive).
// Three answers: DX; DX but damaged (framing broken or cut short, or text
// after the end marker, as far as these bytes show; converted with a
// warning, failed by --strict); not DX.  Each with a reason when it is not
// plainly DX.
#pragma once

#include "host/body_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dxhost {

struct Identity {
    bool dx = false;         // a DX document (damaged ones included)
    bool damaged = false;    // a DX document whose first bytes show damage (reason says it)
    std::string generation;  // "3.0" or "3.1" when dx
    std::string formatName;  // the generation's format name, when dx
    // Why not, when !dx (short, lower case, e.g. "empty file"); what is
    // damaged, when damaged.
    std::string reason;
    int osError = 0;  // errno when the file could not be opened or read (reason says it)

    // "dx", "damaged" or "not-dx".
    const char *verdict() const { return !dx ? "not-dx" : damaged ? "damaged" : "dx"; }
};

constexpr size_t kIdentifyBytes = 4096;  // the most identification looks at

// `n` is the number of bytes available at `head`; `wholeFile` says that
// they are all of the file (so that a record running past them is cut
// short), as it is when fewer than kIdentifyBytes are given.
Identity identify(const uint8_t *head, size_t n);
Identity identify(const uint8_t *head, size_t n, bool wholeFile);

// Opens `path` without blocking (a FIFO or a device cannot hold the open),
// reads its first kIdentifyBytes (of a stream, only those) and applies
// identify().  A directory, an open or read that fails: dx false, reason
// from the OS, osError set.
Identity identify_file(const std::string &path);

// For FdFile::open and FdFile::spool: whether a stream whose first bytes
// are `head` is worth taking in whole; *why is "not a DX document (reason)"
// when it is not.
bool first_look_is_dx(const uint8_t *head, size_t n, std::string *why);

}  // namespace dxhost
