#include "writers/rtf_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"

namespace dxconv {

using namespace dxhost;

void RtfWriter::control(const char *word) {
    out_ << '\\' << word;
    delimit_ = true;
}

void RtfWriter::control(const char *word, int32_t value) {
    out_ << '\\' << word << value;
    delimit_ = true;
}

void RtfWriter::text(const std::string &s) {
    if (delimit_)
        out_ << ' ';
    delimit_ = false;
    out_ << s;
}

void RtfWriter::begin(const DocumentInfo &info) {
    out_ << "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
            "{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\n"
            "{\\*\\generator dxconv;}\n"
            "{\\info{\\title ";
    out_ << dxhost::rtfEscaped(info.baseName);
    out_ << "}}\n";
    // The page: letter size, text from the left margin to column 79.
    control("paperw", kPageWidth);
    control("paperh", kPageHeight);
    control("margl", kLeftMargin);
    control("margr", kPageWidth - kRightEdge);
    control("margt", 1440);
    control("margb", 1440);
    out_ << '\n';
    delimit_ = false;
    control("plain");
    control("f", 0);
    control("fs", kDefaultHalfPoints);
    out_ << '\n';
    delimit_ = false;
}

void RtfWriter::end() {
    if (paraOpen_)
        control("par");
    out_ << "}\n";
}

// Writes what the paragraph and the characters need before the next content.
void RtfWriter::beforeContent() {
    if (paraDirty_) {
        // Indents and tab positions count from the left margin, the right
        // indent back from column 79 as the module gives it.
        control("pard");
        control("li", para_.left - kLeftMargin);
        control("ri", para_.right);
        control("fi", para_.first - para_.left);
        control("sl", para_.spacing);
        control("slmult", 0);
        switch (para_.align) {
        case Align::Centre: control("qc"); break;
        case Align::Justify: control("qj"); break;
        default: control("ql"); break;
        }
        for (const TabStop &t : para_.tabs) {
            if (t.kind == TabKind::Right)
                control("tqr");
            else if (t.kind == TabKind::Decimal)
                control("tqdec");
            control("tx", t.position - kLeftMargin);
        }
        paraDirty_ = false;
    }
    const CharFormat &f = chars_;
    if (f.bold != written_.bold)
        f.bold ? control("b") : control("b", 0);
    if (f.italic != written_.italic)
        f.italic ? control("i") : control("i", 0);
    if (f.underline != written_.underline)
        f.underline ? control("ul") : control("ulnone");
    if (f.strike != written_.strike)
        f.strike ? control("strike") : control("strike", 0);
    if (f.halfPoints != written_.halfPoints)
        control("fs", f.halfPoints);
    written_ = f;
    paraOpen_ = true;
}

void RtfWriter::onChar(int32_t ch) {
    if (ch <= 0 || ch > 0xFF)
        return;
    beforeContent();
    char32_t cp = Cp437::instance().codePoint(static_cast<uint8_t>(ch));
    if (cp == U'\\' || cp == U'{' || cp == U'}') {
        text(std::string{'\\', static_cast<char>(cp)});
    } else if (cp >= 0x20 && cp < 0x7F) {
        text(std::string(1, static_cast<char>(cp)));
    } else {
        // \uN takes a signed 16-bit value.  The one fallback character
        // (\uc1) for readers without Unicode is written as a hex escape: the
        // Latin-1 byte where there is one, else '?'; as an escape it is a
        // token of its own, which every reader skips exactly.
        int32_t n = cp > 0xFFFF ? 0xFFFD : static_cast<int32_t>(cp);
        if (n > 0x7FFF)
            n -= 0x10000;
        control("u", n);
        static const char hex[] = "0123456789abcdef";
        unsigned fallback = cp >= 0xA0 && cp <= 0xFF ? static_cast<unsigned>(cp) : 0x3F;
        out_ << "\\'" << hex[fallback >> 4] << hex[fallback & 0xF];
        delimit_ = false;
    }
}

void RtfWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: beforeContent(); control("tab"); break;
    case Special::NoBreakSpace: // a control symbol: no delimiter follows
        beforeContent();
        out_ << "\\~";
        delimit_ = false;
        break;
    case Special::PageBreak: beforeContent(); control("page"); break;
    case Special::SoftWordEnd:
    case Special::Unknown: break;
    }
}

void RtfWriter::onBreak(int32_t kind, int32_t) {
    if (kind != 1)
        return; // the end of the document: end() closes the last paragraph
    beforeContent();
    control("par");
    out_ << '\n';
    delimit_ = false;
    paraOpen_ = false;
}

} // namespace dxconv
