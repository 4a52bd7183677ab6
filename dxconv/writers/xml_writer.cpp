/*
 * Builds XML in one string from nested calls. open() leaves its start tag unfinished so that
 * attr() can add to it; the next text, child or fragment finishes it, while close() on a tag still
 * unfinished makes it self-closing. A stack of names supplies the end tags, and finish() empties
 * it. Text and attribute values go through one decoder, which turns what XML cannot hold into
 * U+FFFD; names go in as given.
 */
#include "writers/xml_writer.h"

#include "host/cp437.h"

namespace dxconv {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at s[i], and its length; a bad
// sequence (truncated, overlong, a surrogate, beyond U+10FFFF) is one byte
// of U+FFFD.
char32_t decodeOne(std::string_view s, size_t i, size_t *len) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    *len = 1;
    if (c < 0x80)
        return c;
    size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return kReplacement;
    }
    // A failure from here on leaves *len at 1, so the caller resumes at the very next byte: a lone
    // E2 82 at the end gives two U+FFFD.
    if (i + n > s.size())
        return kReplacement;
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return kReplacement;
        // Each continuation byte adds six bits: E2 82 AC starts at 2, goes to 0x82 and ends at
        // 0x20AC.
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // The smallest value that needs n bytes: E0 80 80 decodes to 0, below 0x800, and is refused as
    // overlong.
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    *len = n;
    return cp;
}

// Whether XML 1.0 can hold the character at all.
bool xmlChar(char32_t cp) {
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

} // namespace

void appendUtf8(std::string &out, char32_t cp) { out += dxhost::toUtf8(cp); }

std::string wellFormedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len;
        const char32_t cp = decodeOne(s, i, &len);
        i += len;
        appendUtf8(out, xmlChar(cp) ? cp : kReplacement);
    }
    return out;
}

XmlWriter::XmlWriter(Kind kind) {
    if (kind == Part)
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

void XmlWriter::endStartTag() {
    if (startTagOpen_) {
        out_ += '>';
        startTagOpen_ = false;
    }
}

void XmlWriter::escape(std::string_view s, bool inAttribute) {
    for (size_t i = 0; i < s.size();) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second. Either way they reach the decoder.
        const char c = s[i];
        // The common case, ASCII that needs nothing, goes straight across.
        if (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"') {
            out_ += c;
            ++i;
            continue;
        }
        size_t len;
        char32_t cp = decodeOne(s, i, &len);
        i += len;
        if (!xmlChar(cp))
            cp = kReplacement;
        switch (cp) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += inAttribute ? "&quot;" : "\""; break;
        // A reader normalises white space in attribute values: keep it as
        // character references.
        case '\t': out_ += inAttribute ? "&#9;" : "\t"; break;
        case '\n': out_ += inAttribute ? "&#10;" : "\n"; break;
        // Escaped in text as well, because a parser turns a raw carriage return into a line feed.
        case '\r': out_ += "&#13;"; break;
        default: appendUtf8(out_, cp);
        }
    }
}

XmlWriter &XmlWriter::open(std::string_view name) {
    endStartTag();
    out_ += '<';
    out_ += name;
    open_.emplace_back(name);
    startTagOpen_ = true;
    return *this;
}

XmlWriter &XmlWriter::attr(std::string_view name, std::string_view value) {
    if (!startTagOpen_)
        return *this; // no start tag to hold it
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
    // Empty text leaves the start tag unfinished, so element() with an empty string still gives a
    // self-closing tag.
    if (utf8.empty())
        return *this;
    endStartTag();
    escape(utf8, false);
    return *this;
}

XmlWriter &XmlWriter::close() {
    if (open_.empty())
        return *this;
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
    // The other writer's text goes in unescaped and as it stands, so its elements must already be
    // closed.
    endStartTag();
    out_ += other.out_;
    return *this;
}

XmlWriter &XmlWriter::endTag() {
    // Finishes the start tag without adding content, so that a following close() writes a separate
    // end tag.
    endStartTag();
    return *this;
}

const std::string &XmlWriter::finish() {
    while (!open_.empty())
        close();
    return out_;
}

} // namespace dxconv
