// DX documents made in memory.
//
// A document is a 118-byte header, whose first byte is the generation mark
// (0x74, "t", for DX 3.0 and below; anything else for DX 3.1), then the body
// from offset 118.  The rest of the header is filled with printable text, so
// that a reader that wrongly decoded the header would show it as output.
//
// A DX 3.0 body is a chain of records, each two length bytes (low, high) and
// that many content bytes.  A DX 3.1 body is lines that end in CR and one
// more byte (here CR LF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/mem_file.h"

namespace dxt {

inline constexpr size_t kBodyStart = 118;
inline constexpr uint8_t kMark30 = 0x74;  // "t"
inline constexpr uint8_t kMark31 = 0x57;  // any other byte; "W" here

// What bytes 1..117 of the header hold: printable text (the module never
// reads them), or zeros (what a host's identification asks of a document).
enum class HeaderFill { Text, Zeros };

// The 118-byte header with the given generation mark.
Bytes header(uint8_t mark, HeaderFill fill = HeaderFill::Text);

// A whole document: the header, then `body` as it is (already framed).
Bytes doc_raw(uint8_t mark, const Bytes &body, HeaderFill fill = HeaderFill::Text);

// DX 3.0 framing: `content` cut into records of at most `recordLen` content
// bytes (0: one record for all of it; an empty content makes no record).
Bytes frame30(std::string_view content, size_t recordLen = 0);
// DX 3.1 framing: CR LF after every `lineLen` content bytes (0: none).
Bytes frame31(std::string_view content, size_t lineLen = 0);

// A DX 3.0 / 3.1 document with this content, framed as above.
Bytes dx30(std::string_view content, size_t recordLen = 0, HeaderFill fill = HeaderFill::Text);
Bytes dx31(std::string_view content, size_t lineLen = 0, HeaderFill fill = HeaderFill::Text);

// The content of a document of `paragraphs` paragraphs that exercises the
// state a checkpoint carries: rulers with indents and tab stops, the four
// attributes switched on and off across paragraph ends, tabs and indent
// tabs in mode 39, and alignment 3.  Every paragraph ends in "|J".  A new
// ruler comes every `rulerEvery` paragraphs (0: only in the first), so that
// with few rulers every read call re-sends one from far back.
std::string sample_content(int paragraphs, int rulerEvery = 7);

}  // namespace dxt
