// JSON text for the host's reports (dxconv --info, the batch report):
// strings escaped and kept valid UTF-8, whatever bytes they came from, and
// file names carried byte for byte beside their readable form.
#pragma once

#include <string>
#include <string_view>

namespace dxhost {

// Appends `s` to `out` as a JSON string, quotes included.  Control
// characters, the quote and the backslash are escaped; a byte sequence that
// is not valid UTF-8 (a file name in another encoding, say) becomes U+FFFD
// for each byte of it, so the result is always valid UTF-8 JSON.
void append_json_string(std::string &out, std::string_view s);
std::string json_string(std::string_view s);

// Appends `,"NAME":"..."` for a file name (no comma when `out` ends in '{'):
// the name as a JSON string (append_json_string), and, when its bytes are
// not valid UTF-8, `,"NAMEBytes":"..."` with the exact bytes in base64, so
// that the file can be found again.  An empty `path` is written as null.
void append_json_path(std::string &out, std::string_view name, std::string_view path);

// The bytes in base64 (RFC 4648, with padding), and back: false when
// `text` is not base64.
std::string base64(std::string_view bytes);
bool from_base64(std::string_view text, std::string *bytes);

}  // namespace dxhost
