// What kind of file some bytes look like to libmagic (the system's file
// type library and its database): the MIME type and the description that
// file(1) would print.  Identification asks it about every file, to refuse
// archives and to name what other files are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dxhost {

struct FileKind {
    std::string mime;         // e.g. "image/png"; "" when libmagic could not be asked
    std::string description;  // e.g. "PNG image data" (up to its first comma)
    // A type libmagic names from bytes of no particular kind: data, plain
    // text, nothing at all.
    bool generic() const;
    // An archive or package of other files (zip and the formats built on it,
    // tar, cpio, ar, 7-zip, rar, ISO 9660, cabinet, rpm, deb): its members
    // may hold anything, a DX document's bytes among them.
    bool archive() const;
};

// Whether `n` bytes (a file's first bytes) could be one of the archives
// FileKind::archive() names: they hold, somewhere, what one of those begins
// with (zip's local, central, end and spanning records; ar; cpio; 7-zip;
// rar; cabinet; rpm; ISO 9660's volume name), or a tar header's checksum
// field.  Cheap: a document's body holds none of them, so libmagic's
// database (which takes about a thousand times longer) is asked about a
// document only when its bytes might be an archive.  Errs only towards
// true.
bool may_be_archive(const uint8_t *bytes, size_t n);

// Asks libmagic about `n` bytes (a file's first bytes).  Each thread keeps
// its own handle on the database, loaded at its first call; when the
// database cannot be loaded the kind is empty (generic).  Each question
// runs the whole database over the bytes (about 0.15 ms), so the
// description, wanted only when a file is refused, is a question of its
// own: file_kind gives the MIME type alone unless `describe`.
FileKind file_kind(const uint8_t *bytes, size_t n, bool describe = true);
// The description of `n` bytes, as file_kind(bytes, n).description.
std::string file_description(const uint8_t *bytes, size_t n);

}  // namespace dxhost
