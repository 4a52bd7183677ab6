// A writer that takes a document a paragraph at a time: the items of the
// paragraph with their character formats, and the paragraph format in force
// at its end (the format the ruler gives the whole paragraph).
#ifndef DXCONV_WRITERS_PARAGRAPH_WRITER_H
#define DXCONV_WRITERS_PARAGRAPH_WRITER_H

#include "writers/format_state.h"

#include <vector>

namespace dxconv {

class ParagraphWriter : public FormattingWriter {
public:
    void onChar(int32_t ch) override;
    void onSpecial(int32_t code, int32_t one) override;
    void onBreak(int32_t kind, int32_t zero) override;
    void end() override;

protected:
    // One paragraph; `items` may be empty (an empty paragraph keeps its line).
    virtual void paragraph(const ParaFormat &format, const std::vector<Item> &items) = 0;
    // After the last paragraph.
    virtual void finish() = 0;

private:
    void flush();
    std::vector<Item> items_;
    bool open_ = false; // something came since the last paragraph end
    bool finished_ = false;
};

} // namespace dxconv

#endif
