#include "writers/xml_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"

namespace dxconv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Whether XML 1.0 can hold the character at all.
bool xml_char(char32_t cp) {
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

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
    if (kind == Part) out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

void XmlWriter::end_start_tag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

void XmlWriter::escape(std::string_view s, bool inAttribute) {
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // The common case, ASCII that needs nothing, goes straight across.
        if (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"') {
            out_ += c;
            ++i;
            continue;
        }
        char32_t cp = dxhost::next_code_point(s, i);
        if (!xml_char(cp)) cp = kReplacement;
        switch (cp) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            case '>': out_ += "&gt;"; break;
            case '"': out_ += inAttribute ? "&quot;" : "\""; break;
            // A reader normalises white space in attribute values: keep it as
            // character references.
            case '\t': out_ += inAttribute ? "&#9;" : "\t"; break;
            case '\n': out_ += inAttribute ? "&#10;" : "\n"; break;
            case '\r': out_ += "&#13;"; break;
            default: append_utf8(out_, cp);
        }
    }
}

XmlWriter &XmlWriter::open(std::string_view name) {
    end_start_tag();
    out_ += '<';
    out_ += name;
    open_.emplace_back(name);
    startTagOpen_ = true;
    return *this;
}

XmlWriter &XmlWriter::attr(std::string_view name, std::string_view value) {
    if (!startTagOpen_) return *this;  // no start tag to hold it
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    escape(value, true);
    out_ += '"';
    return *this;
}

XmlWriter &XmlWriter::attr(std::string_view name, int64_t value) {
    return attr(name, std::to_string(value));
}

XmlWriter &XmlWriter::text(std::string_view utf8) {
    if (utf8.empty()) return *this;
    end_start_tag();
    escape(utf8, false);
    return *this;
}

XmlWriter &XmlWriter::close() {
    if (open_.empty()) return *this;
    if (startTagOpen_) {
        out_ += "/>";
        startTagOpen_ = false;
    } else {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
    return *this;
}

XmlWriter &XmlWriter::element(std::string_view name, std::string_view utf8) {
    return open(name).text(utf8).close();
}

XmlWriter &XmlWriter::fragment(const XmlWriter &other) {
    end_start_tag();
    out_ += other.out_;
    return *this;
}

XmlWriter &XmlWriter::end_tag() {
    end_start_tag();
    return *this;
}

const std::string &XmlWriter::finish() {
    while (!open_.empty()) close();
    return out_;
}

}  // namespace dxconv
