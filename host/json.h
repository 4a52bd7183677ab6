// JSON text for every host (dxconv --info and its reports, the statistics,
// the trace, dxview's answers): strings escaped and kept valid UTF-8,
// whatever bytes they came from, file names carried byte for byte beside
// their readable form, and a builder of whole JSON texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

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
// The second half of that rule alone, for a host whose NAME field has a
// shape of its own: `,"NAMEBytes":"..."` when `path` is not valid UTF-8,
// nothing when it is.
void append_json_path_bytes(std::string &out, std::string_view name, std::string_view path);

// The bytes in base64 (RFC 4648, with padding), and back: false when
// `text` is not base64.
std::string base64(std::string_view bytes);
bool from_base64(std::string_view text, std::string *bytes);

// A JSON text built in order: objects, arrays, and values, strings escaped
// as append_json_string does.  Commas come by themselves.
class Json {
  public:
    Json &open() {
        sep();
        out_ += '{';
        first_ = true;
        return *this;
    }
    Json &close() {
        out_ += '}';
        first_ = false;
        return *this;
    }
    Json &open_array() {
        sep();
        out_ += '[';
        first_ = true;
        return *this;
    }
    Json &close_array() {
        out_ += ']';
        first_ = false;
        return *this;
    }
    Json &key(std::string_view k) {
        sep();
        append_json_string(out_, k);
        out_ += ':';
        first_ = true;
        return *this;
    }
    Json &str(std::string_view v) {
        sep();
        append_json_string(out_, v);
        return *this;
    }
    Json &num(uint64_t v) {
        sep();
        out_ += std::to_string(v);
        return *this;
    }
    // A signed integer (num takes counts and sizes, which are not).
    Json &integer(int64_t v) {
        sep();
        out_ += std::to_string(v);
        return *this;
    }
    Json &num(double v) {
        sep();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        out_ += buf;
        return *this;
    }
    Json &boolean(bool v) {
        sep();
        out_ += v ? "true" : "false";
        return *this;
    }
    Json &null() {
        sep();
        out_ += "null";
        return *this;
    }
    // A JSON text made elsewhere, as it is.
    Json &raw(std::string_view v) {
        sep();
        out_ += v;
        return *this;
    }

    template <typename T>
    Json &field(std::string_view k, T v) {
        key(k);
        return value(v);
    }
    Json &field(std::string_view k, const std::string &v) {
        key(k);
        return str(v);
    }
    Json &field(std::string_view k, const char *v) {
        key(k);
        return str(v);
    }
    Json &field(std::string_view k, bool v) {
        key(k);
        return boolean(v);
    }
    // A file name: the field as a string and, when its bytes are not valid
    // UTF-8, "<k>Bytes" with them in base64 (append_json_path).
    Json &path_field(std::string_view k, std::string_view path) {
        sep();
        std::string part = "{";  // append_json_path adds no comma after a '{'
        append_json_path(part, k, path);
        out_.append(part, 1, std::string::npos);
        return *this;
    }

    const std::string &text() const { return out_; }

  private:
    template <typename T>
    Json &value(T v) {
        if constexpr (std::is_floating_point_v<T>)
            return num(static_cast<double>(v));
        else
            return num(static_cast<uint64_t>(v));
    }
    void sep() {
        if (!first_) out_ += ',';
        first_ = false;
    }

    std::string out_;
    bool first_ = true;
};

}  // namespace dxhost
