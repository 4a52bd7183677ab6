/*
 * Builds JSON text by appending to a string the caller owns, and converts bytes to and from
 * base64. Bytes that are not UTF-8 become replacement characters in a JSON string, so a path
 * holding them is followed by a second member with its exact bytes in base64. Nothing is kept
 * between calls.
 */
#include "host/json.h"

#include "host/utf8.h"

#include <algorithm>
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
            // A step of one byte means ill-formed here, since a well-formed sequence starting at
            // 0x80 or above has at least two bytes.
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

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Absent bytes count as zero, so the shifts below suit a short last group too. n bytes
        // fill n + 1 characters: "M" (0x4D) gives v = 0x4D0000, then "TQ==".
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; ++k) out += k <= n ? kBase64[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

bool from_base64(std::string_view text, std::string *bytes) {
    bytes->clear();
    if (text.size() % 4) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        size_t pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d = base64_value(c);
            // Padding is taken only in the last two places of the last group, and nothing but "="
            // may follow it: "TQ=A" fails. After a failure *bytes keeps the groups already
            // decoded.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                d = 0;
            } else if (d < 0 || pad) {
                return false;
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        // Each "=" takes one byte off the group, so "TQ==" yields one.
        for (size_t k = 0; k < 3 - pad; ++k)
            *bytes += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    return true;
}

void append_json_path(std::string &out, std::string_view name, std::string_view path) {
    // An empty out or a "{" at its end marks the first member, which takes no comma. The name goes
    // in unescaped, so it must need no escaping.
    if (!out.empty() && out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
    if (path.empty()) {
        out += "null";
        return;
    }
    append_json_string(out, path);
    append_json_path_bytes(out, name, path);
}

// Begins with a comma, so a member must already stand before it.
void append_json_path_bytes(std::string &out, std::string_view name, std::string_view path) {
    if (valid_utf8(path) == path) return;
    out += ",\"";
    out += name;
    out += "Bytes\":\"";
    out += base64(path);
    out += '"';
}

}  // namespace dxhost
