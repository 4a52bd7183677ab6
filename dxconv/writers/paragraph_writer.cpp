#include "writers/paragraph_writer.h"

namespace dxconv {

using namespace dxhost;

void ParagraphWriter::onChar(int32_t ch) {
    if (ch <= 0 || ch > 0xFF)
        return; // not a code page 437 character
    items_.push_back({ch == 0x20 ? Item::Space : Item::Char, static_cast<uint8_t>(ch), chars_});
    open_ = true;
}

void ParagraphWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: items_.push_back({Item::Tab, 0, chars_}); break;
    case Special::NoBreakSpace: items_.push_back({Item::NoBreakSpace, 0, chars_}); break;
    case Special::PageBreak: items_.push_back({Item::PageBreak, 0, chars_}); break;
    case Special::SoftWordEnd:
    case Special::Unknown: return;
    }
    open_ = true;
}

void ParagraphWriter::onBreak(int32_t kind, int32_t) {
    // A paragraph end always makes a paragraph; the end of the document
    // only when text came after the last paragraph end.
    if (kind == 1 || open_)
        flush();
}

void ParagraphWriter::end() {
    if (finished_)
        return;
    if (open_)
        flush();
    finished_ = true;
    finish();
}

void ParagraphWriter::flush() {
    paragraph(para_, items_);
    items_.clear();
    open_ = false;
}

} // namespace dxconv
