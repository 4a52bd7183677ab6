#include "host/json.h"

#include "host/utf8.h"

#include <cstdint>

namespace dxhost {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void append_json_string(std::string &out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        if (c >= 0x80) {
            // A well-formed sequence as it is; each byte of an ill-formed
            // one becomes U+FFFD (the decoder moves one byte then).
            size_t next = i;
            next_code_point(s, next);
            if (next == i + 1)
                out += kReplacement;
            else
                out.append(s.substr(i, next - i));
            i = next;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
}

std::string json_string(std::string_view s) {
    std::string out;
    append_json_string(out, s);
    return out;
}

}  // namespace dxhost
