#include "writers/rtf_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"
#include "writers/office_common.h"
#include "writers/paper.h"

#include <charconv>
#include <string>

namespace dxconv {

using namespace dxhost;

namespace {

// The RTF of one character.  \uN takes a signed 16-bit value.  The one
// fallback character (\uc1) for readers without Unicode is written as a hex
// escape: the Latin-1 byte where there is one, else '?'; as an escape it is
// a token of its own, which every reader skips exactly.
std::string rtf_of(char32_t cp) {
    if (cp == U'\\' || cp == U'{' || cp == U'}') return std::string{'\\', static_cast<char>(cp)};
    if (cp >= 0x20 && cp < 0x7F) return std::string(1, static_cast<char>(cp));
    int32_t n = cp > 0xFFFF ? 0xFFFD : static_cast<int32_t>(cp);
    if (n > 0x7FFF) n -= 0x10000;
    static const char hex[] = "0123456789abcdef";
    const unsigned fallback = cp >= 0xA0 && cp <= 0xFF ? static_cast<unsigned>(cp) : 0x3F;
    return "\\u" + std::to_string(n) + "\\'" + hex[fallback >> 4] + hex[fallback & 0xF];
}

}  // namespace

// The title, a file name in UTF-8, in the same escapes as the text: the
// file is ANSI, so anything outside ASCII goes as \uN.
void RtfWriter::put_title(std::string_view name) {
    for (size_t i = 0; i < name.size();) {
        const char32_t cp = next_code_point(name, i);
        if (cp < 0x20) continue;  // a control character has no place in a title
        out_.put(rtf_of(cp));
    }
}

RtfWriter::RtfWriter(std::ostream &out) : out_(out) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 1; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        const std::string r = rtf_of(cp.code_point(code));
        table_.set(code, r);
        needsDelimiter_[c] = r.compare(0, 2, "\\u") != 0;
    }
    table_.set(0, "", 0);  // code 0 writes nothing
}

void RtfWriter::control(const char *word) {
    out_.put('\\');
    out_.put(word);
    delimit_ = true;
}

void RtfWriter::control(const char *word, int32_t value) {
    out_.put('\\');
    out_.put(word);
    char *p = out_.room(16);
    out_.advance(static_cast<size_t>(std::to_chars(p, p + 16, value).ptr - p));
    delimit_ = true;
}

void RtfWriter::begin(const DocumentInfo &info) {
    out_.put(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
        "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\n"
        "{\\*\\generator dxconv;}\n"
        "{\\info{\\title ");
    put_title(info.baseName);
    out_.put("}}\n");
    // The page: letter size, the printable area from the left margin to
    // column 79, with the office formats' half column of room on the right
    // (a reader's stand-in for the fixed-pitch face may be a little wide).
    control("paperw", kPageWidth);
    control("paperh", kPageHeight);
    control("margl", kLeftMargin);
    control("margr", office_right_margin(geometry_of(Paper::Letter)));
    control("margt", geometry_of(Paper::Letter).marginTop);
    control("margb", geometry_of(Paper::Letter).marginBottom);
    out_.put('\n');
    delimit_ = false;
    control("plain");
    control("f", 0);
    control("fs", kDefaultHalfPoints);
    out_.put('\n');
    delimit_ = false;
}

void RtfWriter::end() {
    settle();
    if (paraOpen_) control("par");
    out_.put("}\n");
    out_.flush();
}

// Writes what the paragraph and the characters need before the next content.
void RtfWriter::before_content(const CharFormat &f) {
    if (!paraOpen_) col_ = columns_of(para_).first;
    if (paraDirty_) {
        // Indents and tab positions count from the left margin, inside the
        // printable area (columns_of), the right indent back from column 79.
        const ParaColumns c = columns_of(para_);
        control("pard");
        control("li", c.left * kTwipsPerColumn);
        control("ri", (kTextColumns - c.right) * kTwipsPerColumn);
        control("fi", (c.first - c.left) * kTwipsPerColumn);
        control("sl", para_.spacing);
        control("slmult", 0);
        switch (para_.align) {
            case Align::Centre: control("qc"); break;
            case Align::Justify: control("qj"); break;
            default: control("ql"); break;
        }
        for (const TabStop &t : para_.tabs) {
            if (t.position <= kLeftMargin)
                continue;  // at or left of the margin: no text reaches it
            if (t.kind == TabKind::Right)
                control("tqr");
            else if (t.kind == TabKind::Decimal)
                control("tqdec");
            control("tx", t.position - kLeftMargin);
        }
        paraDirty_ = false;
    }
    if (f.bold != written_.bold) f.bold ? control("b") : control("b", 0);
    if (f.italic != written_.italic) f.italic ? control("i") : control("i", 0);
    if (f.underline != written_.underline) f.underline ? control("ul") : control("ulnone");
    if (f.strike != written_.strike) f.strike ? control("strike") : control("strike", 0);
    if (f.halfPoints != written_.halfPoints) control("fs", f.halfPoints);
    written_ = f;
    paraOpen_ = true;
}

void RtfWriter::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    before_content(f);
    if (delimit_) {
        // Only the first character can meet the control word before it.
        size_t i = 0;
        while (i < n && !codes[i]) ++i;
        if (i == n) return;
        if (needsDelimiter_[codes[i]]) out_.put(' ');
        delimit_ = false;
    }
    col_ += static_cast<int>(table_.write(out_, codes, n));
}

void RtfWriter::put_no_break_space(const CharFormat &f) {
    before_content(f);
    out_.put("\\~");  // a control symbol: no delimiter follows
    delimit_ = false;
    ++col_;
}

void RtfWriter::put_tab(const CharFormat &f, const Item *after, size_t n) {
    before_content(f);
    const TabPlace place = place_tab(para_, col_, after, n);
    if (space_before_tab(para_, col_, place)) {
        // The text may be too long for its right or decimal stop: a reader
        // sets it straight after the text before, so a space keeps them
        // apart.
        if (delimit_) out_.put(' ');
        out_.put(' ');
        delimit_ = false;
    }
    control("tab");
    col_ = place.column;
}

void RtfWriter::put_page_break(const CharFormat &f) {
    before_content(f);
    control("page");
}

void RtfWriter::on_break(int32_t kind, int32_t) {
    settle();
    if (kind != 1) return;  // the end of the document: end() closes the last paragraph
    before_content(chars_);
    control("par");
    out_.put('\n');
    delimit_ = false;
    paraOpen_ = false;
    out_.maybe_flush();
}

}  // namespace dxconv
