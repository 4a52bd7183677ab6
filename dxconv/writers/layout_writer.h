// Text laid out on the page in fixed columns, one character to a ruler
// column (a tenth of an inch), counted from the left margin: indents, tab
// stops, centred and justified paragraphs, lines wrapped at the right indent,
// blank lines for wider line spacing, a form feed at a page break.
#ifndef DXCONV_WRITERS_LAYOUT_WRITER_H
#define DXCONV_WRITERS_LAYOUT_WRITER_H

#include "writers/format_state.h"

#include <ostream>
#include <string>
#include <vector>

namespace dxconv {

class LayoutWriter : public FormattingWriter {
public:
    explicit LayoutWriter(std::ostream &out) : out_(out) {}

    void onChar(int32_t ch) override;
    void onSpecial(int32_t code, int32_t one) override;
    void onBreak(int32_t kind, int32_t zero) override;

private:
    struct Line {
        std::vector<std::string> cells; // one UTF-8 character a column
        int indent = 0;                 // column the line starts at
        std::vector<int> gaps;          // columns of the spaces between words
        bool hasTab = false;
    };

    void flushParagraph();
    void emit(Line &line, bool last);

    std::ostream &out_;
    std::vector<Item> items_;
};

} // namespace dxconv

#endif
