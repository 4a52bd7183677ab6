#include "host/json.h"

#include "host/utf8.h"

#include <openssl/evp.h>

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

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

void append_json_path(std::string &out, std::string_view name, std::string_view path) {
    if (!out.empty() && out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
    if (path.empty()) {
        out += "null";
        return;
    }
    append_json_string(out, path);
    if (valid_utf8(path) == path) return;
    out += ",\"";
    out += name;
    out += "Bytes\":\"";
    out += base64(path);
    out += '"';
}

}  // namespace dxhost
