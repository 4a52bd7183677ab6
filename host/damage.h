// What is damaged in a DX document, as the host reports it: framing broken
// or cut short, and bytes after the end marker that hold something a
// reader would miss.  One rule for every host that reports damage
// (dxconv's warnings, --info, --strict and the report, the Python package,
// dxview's banner): Document::warnings() comes from here.
//
// After the end marker the module reads nothing more, so what stands there
// is judged as the reader would have taken it had the marker not stopped
// it, through the generation's framing: line ends (a byte 13 and its
// companion), the rest of the last record, and filler (NUL, space, the
// other bytes below 32 that the reader drops, single 0xFF bytes) give no
// warning.  Text or controls do: "142 bytes of text after the end marker",
// counted from the first such content byte to the last.
#pragma once

#include "host/body_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dxhost {

class FdFile;

// What the content after the end marker holds.
struct AfterMarker {
    uint64_t bytes = 0;     // content bytes from the first a reader would miss to the last
    bool text = false;      // text among them
    bool controls = false;  // control sequences ("|" or "{" and the byte after) among them
};

// Feeds the content bytes after the marker, in order, one at a time.
class AfterMarkerScan {
  public:
    void add(int c);
    AfterMarker result() const { return found_; }

  private:
    uint64_t seen_ = 0;       // content bytes so far
    uint64_t firstAt_ = 0;    // index of the first byte a reader would miss, plus one
    bool afterLead_ = false;  // the last byte was "|" or "{"
    AfterMarker found_;
};

// Reads the content after the marker through `reader` to its end.
template <typename Source>
AfterMarker scan_after_marker(BodyReader<Source> &reader) {
    AfterMarkerScan scan;
    for (int c = reader.next(); c >= 0; c = reader.next()) scan.add(c);
    return scan.result();
}

// "N bytes of text after the end marker" (or "of controls", "of text and
// controls"); empty when nothing a reader would miss stands there.
std::string after_marker_warning(const AfterMarker &a);

// The damage warnings of a document on `file` that the module decoded to
// its end: it stood at `end` (the stream position when it reported the end
// of the document) with the 3.0 reader's `recCount`.  `openedSize` is the
// file's size when it was opened.  One short line each:
//   "cut short inside the header"
//   "cut short inside a record length at byte N"
//   "cut short inside a record at byte N (M bytes missing)"
//   "broken record framing: a record length of L at byte N"
//   "cut short inside a line end"
//   "the file shrank while it was read: it had S bytes, now T"
//   "N bytes of text after the end marker"
std::vector<std::string> document_damage(FdFile &file, uint64_t openedSize, bool gen30,
                                         uint64_t end, int16_t recCount);

}  // namespace dxhost
