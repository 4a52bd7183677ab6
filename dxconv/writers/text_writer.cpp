#include "writers/text_writer.h"

#include "host/cp437.h"
#include "host/meaning.h"

namespace dxconv {

using namespace dxhost;

void TextWriter::onChar(int32_t ch) {
    if (ch <= 0 || ch > 0xFF)
        return; // not a code page 437 character
    out_.put(Cp437::instance().utf8(static_cast<uint8_t>(ch)));
    lineOpen_ = true;
}

void TextWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: out_.put('\t'); break;
    case Special::NoBreakSpace: out_.put("\u00A0"); break;
    case Special::PageBreak: out_.put('\f'); break;
    case Special::SoftWordEnd: return; // nothing visible
    case Special::Unknown: return;     // a special this host gives no meaning
    }
    lineOpen_ = true;
}

void TextWriter::onBreak(int32_t kind, int32_t) {
    if (kind == 1 || lineOpen_)
        out_.put('\n'); // the last paragraph ends its line too
    lineOpen_ = false;
    if (kind == 1)
        out_.maybeFlush();
    else
        out_.flush();
}

} // namespace dxconv
