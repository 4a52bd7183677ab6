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

    void content(const Item *items, size_t n);
    void begin_line();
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
