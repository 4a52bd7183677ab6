#include "writers/xml_writer.h"

#include "writers/code_table.h"

#include "host/cp437.h"
#include "host/utf8.h"

#include <charconv>

namespace dxconv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Whether XML 1.0 can hold the character at all.
bool xml_char(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// Bytes that stand for themselves in character data and in attribute
// values: printable ASCII but the markup characters.  Tab, line feed and
// carriage return are escaped in attribute values, so they take the slow
// path too.
struct PlainBytes {
    bool text[256]{}, attribute[256]{};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x7F; ++c) text[c] = attribute[c] = true;
        for (const unsigned char c : {'&', '<', '>'}) text[c] = attribute[c] = false;
        attribute[static_cast<unsigned char>('"')] = false;
    }
};
constexpr PlainBytes kPlain;

// Code page 437 as escaped character data, an entry a code.
using XmlCodeTable = CodeTable<8, true, '&', '<', '>'>;

}  // namespace

void append_utf8(std::string &out, char32_t cp) { out += dxhost::to_utf8(cp); }

std::string well_formed_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = dxhost::next_code_point(s, i);
        append_utf8(out, xml_char(cp) ? cp : kReplacement);
    }
    return out;
}

XmlWriter::XmlWriter(Kind kind) {
    if (kind == Part) out_.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

void XmlWriter::end_start_tag() {
    if (startTagOpen_) {
        out_.put('>');
        startTagOpen_ = false;
    }
}

void XmlWriter::escape(std::string_view s, bool inAttribute) {
    const bool *plain = inAttribute ? kPlain.attribute : kPlain.text;
    for (size_t i = 0; i < s.size();) {
        // The common case, ASCII that needs nothing, goes across a run at a time.
        size_t j = i;
        while (j < s.size() && plain[static_cast<unsigned char>(s[j])]) ++j;
        if (j > i) {
            out_.put(s.substr(i, j - i));
            i = j;
            if (i == s.size()) break;
        }
        char32_t cp = dxhost::next_code_point(s, i);
        if (!xml_char(cp)) cp = kReplacement;
        switch (cp) {
            case '&': out_.put("&amp;"); break;
            case '<': out_.put("&lt;"); break;
            case '>': out_.put("&gt;"); break;
            case '"': out_.put(inAttribute ? "&quot;" : "\""); break;
            // A reader normalises white space in attribute values: keep it as
            // character references.
            case '\t': out_.put(inAttribute ? "&#9;" : "\t"); break;
            case '\n': out_.put(inAttribute ? "&#10;" : "\n"); break;
            case '\r': out_.put("&#13;"); break;
            default: out_.put(dxhost::to_utf8(cp));
        }
    }
}

XmlWriter &XmlWriter::open(std::string_view name) {
    end_start_tag();
    out_.put('<');
    out_.put(name);
    open_.emplace_back(name);
    startTagOpen_ = true;
    return *this;
}

XmlWriter &XmlWriter::attr(std::string_view name, std::string_view value) {
    if (!startTagOpen_) return *this;  // no start tag to hold it
    out_.put(' ');
    out_.put(name);
    out_.put("=\"");
    escape(value, true);
    out_.put('"');
    return *this;
}

XmlWriter &XmlWriter::attr(std::string_view name, int64_t value) {
    if (!startTagOpen_) return *this;
    out_.put(' ');
    out_.put(name);
    out_.put("=\"");
    char *p = out_.room(24);  // a 64-bit number and its sign
    out_.advance(static_cast<size_t>(std::to_chars(p, p + 24, value).ptr - p));
    out_.put('"');
    return *this;
}

XmlWriter &XmlWriter::text(std::string_view utf8) {
    if (utf8.empty()) return *this;
    end_start_tag();
    escape(utf8, false);
    return *this;
}

XmlWriter &XmlWriter::text_codes(const uint8_t *codes, size_t n) {
    static const XmlCodeTable table = [] {
        XmlCodeTable t;
        const dxhost::Cp437 &cp = dxhost::Cp437::instance();
        for (int code = 1; code < 256; ++code) {
            XmlWriter x(Fragment);
            x.escape(cp.utf8(static_cast<uint8_t>(code)), false);
            t.set(static_cast<uint8_t>(code), x.pending());
        }
        return t;
    }();
    if (n == 0) return *this;
    end_start_tag();
    table.write(out_, codes, n);
    return *this;
}

XmlWriter &XmlWriter::close() {
    if (open_.empty()) return *this;
    if (startTagOpen_) {
        out_.put("/>");
        startTagOpen_ = false;
    } else {
        out_.put("</");
        out_.put(open_.back());
        out_.put('>');
    }
    open_.pop_back();
    return *this;
}

XmlWriter &XmlWriter::element(std::string_view name, std::string_view utf8) {
    return open(name).text(utf8).close();
}

XmlWriter &XmlWriter::fragment(const XmlWriter &other) {
    end_start_tag();
    out_.put(other.out_.view());
    return *this;
}

XmlWriter &XmlWriter::end_tag() {
    end_start_tag();
    return *this;
}

std::string XmlWriter::finish() {
    while (!open_.empty()) close();
    return std::string(out_.view());
}

}  // namespace dxconv
