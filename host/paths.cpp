/*
 * Splits paths at the last slash and turns names into printable text. The splitting is purely
 * textual: links, "." and ".." are not resolved.
 */
#include "host/paths.h"

#include "host/utf8.h"

#include <cstdint>

namespace dxhost {

// A path that ends in a slash has an empty base name.
std::string base_name(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directory_of(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // The general case would give an empty string here and lose the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string shown_name(const std::string &path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<uint8_t>(path[i]);
        if (c >= 0x80) {
            size_t next = i;
            next_code_point(path, next);
            // A step of a single byte falls through to the switch, where the byte is written as
            // \xNN and the scan resumes at the next one.
            if (next > i + 1) {  // a well-formed sequence, as it is
                out.append(path, i, next - i);
                i = next;
                continue;
            }
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The high half of the byte comes first: 0x1b gives digits 1 and b.
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out;
}

}  // namespace dxhost
