#include "writers/text_writer.h"

#include "host/cp437.h"
#include "host/meaning.h"

namespace dxconv {

using namespace dxhost;

TextWriter::TextWriter(std::ostream &out) : out_(out) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        utf8_.set(code, cp.utf8(code), c != 0);
    }
}

void TextWriter::on_char(int32_t ch) {
    uint8_t code;
    if (code_page_code(ch, &code)) on_text(&code, 1);
}

void TextWriter::on_text(const uint8_t *codes, size_t n) {
    if (utf8_.write(out_, codes, n)) lineOpen_ = true;  // a code other than 0, which writes nothing
}

void TextWriter::on_special(int32_t code, int32_t) {
    switch (special_for(code)) {
        case Special::Tab: out_.put('\t'); break;
        case Special::NoBreakSpace: out_.put("\u00A0"); break;
        case Special::PageBreak: out_.put('\f'); break;
        case Special::SoftWordEnd: return;  // nothing visible
        case Special::Unknown: return;      // a special this host gives no meaning
    }
    lineOpen_ = true;
}

void TextWriter::on_break(int32_t kind, int32_t) {
    if (kind == 1 || lineOpen_) out_.put('\n');  // the last paragraph ends its line too
    lineOpen_ = false;
    if (kind == 1)
        out_.maybe_flush();
    else
        out_.flush();
}

}  // namespace dxconv
