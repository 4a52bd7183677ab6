// A document's paragraphs as a search sees them: each paragraph's text as
// one line (the text `dxconv --to text` writes for it: code page 437 as
// UTF-8, a tab character for a tab, U+00A0 for a no-break space, a form
// feed for a page break), and the lines `dxconv --layout` sets it in, each
// with its page and line number and, for every column, which piece of the
// text put it there.  So a match found anywhere in a paragraph's text,
// across line ends too, is shown at the lines of the page it lies on.
#pragma once

#include "writers/page_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dxgrep {

// One column of a line as a search keeps it: the UTF-8 of its character
// and the content item that put it there (dxconv::LineCell, without the
// format).
struct Cell {
    char bytes[3] = {};
    uint8_t len = 0;
    uint32_t item = dxconv::LineCell::kNoItem;
};

// One line of the page, as --layout writes it.
struct PageLine {
    uint32_t page = 1;       // 1 + the page breaks before it
    uint32_t line = 1;       // on its page, from 1; blank lines of wider spacing count
    uint32_t firstCell = 0;  // its columns in Paragraph::cells
    uint32_t columns = 0;
    // The smallest and largest content item on it; firstItem is kNoItem
    // for a line of no character.  Lines follow the text: the items of a
    // line come after those of the lines before it.
    uint32_t firstItem = dxconv::LineCell::kNoItem, lastItem = 0;
    bool has_items() const { return firstItem != dxconv::LineCell::kNoItem; }
};

struct Paragraph {
    uint64_t number = 0;  // from 1, in document order
    std::string text;     // UTF-8
    // Where each content item (dxconv::LineCell::item) starts in `text`;
    // one more entry at the end: text.size().
    std::vector<uint32_t> itemStart;
    std::vector<Cell> cells;      // the columns of all its lines
    std::vector<PageLine> lines;  // at least one

    // The item that byte `at` of the text belongs to.
    uint32_t item_at(size_t at) const;
    // The first line holding an item at or after `item`; the last line
    // when none does.
    size_t line_from(uint32_t item) const;
    // A line's text as --layout writes it: a space for each empty column.
    std::string line_text(const PageLine &l) const;
    // The byte where each column of the line starts in line_text(), and
    // one more entry at its end.
    std::vector<uint32_t> column_starts(const PageLine &l) const;
};

// Told of each paragraph once its last line is set.  Returning false asks
// for no more paragraphs (the rest of the document is decoded unseen).
class ParagraphSink {
  public:
    virtual bool paragraph(const Paragraph &p) = 0;

  protected:
    ~ParagraphSink() = default;
};

class ParagraphLines : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    explicit ParagraphLines(ParagraphSink &sink);

    void begin(const dxhost::DocumentInfo &info) override;
    void on_break(int32_t kind, int32_t flags) override;
    void end() override;

    // After begin(): the next paragraph is number `number`, its first line
    // set at `page` and `line` (a document read from a checkpoint).
    void start_at(uint64_t number, uint32_t page, uint32_t line) {
        para_.number = number;
        page_ = page;
        line_ = line - 1;
    }
    // Whether the sink has asked for no more.
    bool stopped() const { return stopped_; }
    // The page and line the next line will be set at.
    uint32_t page() const { return page_; }
    uint32_t next_line() const { return line_ + 1; }

  protected:
    void put_text(const uint8_t *codes, size_t n, const dxconv::CharFormat &f) override;
    void put_no_break_space(const dxconv::CharFormat &f) override;
    void put_tab(const dxconv::CharFormat &f, const dxconv::Item *after, size_t n) override;
    void put_page_break(const dxconv::CharFormat &f) override;

  private:
    void line(const dxconv::ComposedLine &line) override;
    void page_break() override;
    void add_item(const char *bytes, size_t n);
    void finish_paragraph();

    ParagraphSink &sink_;
    struct Utf8 {
        char bytes[3];
        uint8_t len;
    };
    Utf8 utf8_[256];
    Paragraph para_;
    bool stopped_ = false;
    uint32_t page_ = 1;
    uint32_t line_ = 0;  // the last line set on this page
};

}  // namespace dxgrep
