// JSON text for the host's reports (dxconv --info, the batch report):
// strings escaped and kept valid UTF-8, whatever bytes they came from.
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

}  // namespace dxhost
