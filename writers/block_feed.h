// A document as blocks, for the writers of structured formats (Markdown,
// the pandoc document model): runs of lines, tables and page breaks.
//
// The rules, in document order:
// - A paragraph with text is a line.  Lines that follow one another under
//   one layout (the same indents, alignment, spacing and tab stops) make
//   one block, a line break between each two: a letter's address stays one
//   block of lines.  An empty paragraph, a change of layout, a table or a
//   page break ends the block.
// - A table is a run of two or more paragraphs under one layout, each with
//   at least one tab and the same number of tab-separated cells, none with
//   a page break.  A column takes its alignment from the stop its tab goes
//   to on the first row (left, or right for a right or decimal stop; a
//   tab past the last stop is left); the first column is left.  Columns that are empty on every row (a row that
//   starts with a tab) are left out.  A table holds at most kMaxTableRows
//   rows; a longer run goes on as a second table.
// - A page break inside a paragraph ends the block before it; the text
//   after it starts a new one.
// A tab inside a line (not a table) is a word space.
#pragma once

#include "writers/whole_paragraph_writer.h"

#include <vector>

namespace dxconv {

enum class ColumnAlign { Left, Right };

struct TableCell {
    std::vector<Item> items;
};
struct TableRow {
    std::vector<TableCell> cells;
};
struct Table {
    std::vector<ColumnAlign> columns;
    std::vector<TableRow> rows;  // the first row is the table's head
};

// Whether an item shows something: a character other than 0, or a no-break
// space.
bool visible(const Item &it);

// The character attributes that nest as markup, in the order they open
// (bold, italic, underline, strike), and which are open now, innermost
// last.  Going over to a format closes from the innermost down to the first
// attribute the format lacks, then opens what it has and is not open, so
// that the markup always nests.  The writer's `close(a)` and `open(a)` write
// each end; `open` is called before `a` counts as open.
class AttrNesting {
  public:
    enum Attr { Bold, Italic, Underline, Strike, kAttrs };

    static bool has(const CharFormat &f, Attr a);
    int depth() const { return depth_; }
    // Whether exactly the attributes of `f` are open.
    bool open_as(const CharFormat &f) const;

    template <class Close>
    void close_unwanted(const CharFormat &f, Close close) {
        int keep = 0;
        while (keep < depth_ && has(f, stack_[keep])) ++keep;
        while (depth_ > keep) close(stack_[--depth_]);
    }
    template <class Open>
    void open_wanted(const CharFormat &f, Open open) {
        for (int i = 0; i < kAttrs; ++i) {
            const Attr a = static_cast<Attr>(i);
            if (!has(f, a) || is_open(a)) continue;
            open(a);
            stack_[depth_++] = a;
        }
    }
    template <class Close>
    void close_all(Close close) {
        while (depth_) close(stack_[--depth_]);
    }

  private:
    bool is_open(Attr a) const;
    Attr stack_[kAttrs] = {};
    int depth_ = 0;
};

class BlockFeed : public WholeParagraphWriter {
  public:
    static constexpr size_t kMaxTableRows = 1000;

  protected:
    // A block of lines: its start with the layout of its first line, the
    // content of each line (in one or more calls), a break between two
    // lines, its end.
    virtual void block_start(const ParaFormat &format) = 0;
    virtual void block_content(const Item *items, size_t n) = 0;
    virtual void block_line_break() = 0;
    virtual void block_end() = 0;
    virtual void table(const Table &t) = 0;
    virtual void page_break() = 0;
    // After the last block.
    virtual void blocks_done() = 0;

  private:
    void paragraph_start(const ParaFormat &format, int32_t halfPoints) final;
    void paragraph_items(const Item *items, size_t n) final;
    void paragraph_end() final;
    void finish() final;

    void content(const Item *items, size_t n, const ParaFormat &format);
    void begin_line(const ParaFormat &format);
    void end_block();
    void stream_on();
    bool row_candidate() const;
    void add_row();
    void flush_table();

    ParaFormat format_;       // of the paragraph being read
    std::vector<Item> para_;  // its items, while it may still be a row
    bool streaming_ = false;  // too long to be a row: handed on as it comes
    bool blockOpen_ = false;
    bool blockHasLine_ = false;  // the open block has a line: the next one breaks
    bool inLine_ = false;        // the paragraph being read has begun its line
    ParaFormat blockFormat_;
    ParaFormat tableFormat_;
    std::vector<Item> firstRow_;  // a run of one row is a line after all
    Table table_;
};

// The columns of a table row: its items split at each tab.
std::vector<TableCell> split_cells(const Item *items, size_t n);

}  // namespace dxconv
