// A standalone HTML5 page: one <p> per paragraph with its indents, alignment
// and line spacing, in a monospace face where one ruler column is 1ch, so
// that tab stops land at their columns; attributes as markup.
#ifndef DXCONV_WRITERS_HTML_WRITER_H
#define DXCONV_WRITERS_HTML_WRITER_H

#include "writers/format_state.h"

#include <ostream>
#include <vector>

namespace dxconv {

class HtmlWriter : public FormattingWriter {
public:
    explicit HtmlWriter(std::ostream &out) : out_(out) {}

    void begin(const dxhost::DocumentInfo &info) override;
    void end() override;
    void onChar(int32_t ch) override;
    void onSpecial(int32_t code, int32_t one) override;
    void onBreak(int32_t kind, int32_t zero) override;

private:
    void flushParagraph();

    std::ostream &out_;
    std::vector<Item> items_;
    bool begun_ = false;
};

// Text with &, <, > and " escaped.
std::string htmlEscape(const std::string &s);

} // namespace dxconv

#endif
