// CommonMark, in two flavours: plain CommonMark, and CommonMark with
// GitHub's table and strikethrough extensions.  The blocks are those of
// BlockFeed: a block of lines is a paragraph whose lines end in hard line
// breaks; a table is a pipe table (the extension) or an HTML table block
// (plain CommonMark, whose own way to hold a table), its first row the
// head; a page break is a thematic break.
//
// Attributes: bold as **, italic as *, underline as <u>…</u> (Markdown has
// no underline of its own), strike as ~~ with the extension and <s>…</s>
// without.  Every character that could start markup is escaped, so that no
// text of the document turns into markup.
#pragma once

#include "writers/block_feed.h"
#include "writers/out_buffer.h"

#include <ostream>

namespace dxconv {

enum class MarkdownFlavour { CommonMark, Gfm };

class MarkdownWriter : public BlockFeed {
  public:
    MarkdownWriter(std::ostream &out, MarkdownFlavour flavour);

  protected:
    void block_start(const ParaFormat &format) override;
    void block_content(const Item *items, size_t n) override;
    void block_line_break() override;
    void block_end() override;
    void table(const Table &t) override;
    void page_break() override;
    void blocks_done() override;
    void on_break(int32_t kind, int32_t flags) override;

  private:
    using Attr = AttrNesting::Attr;

    void separate();
    void inline_items(const Item *items, size_t n);
    void visible_char(uint8_t code, const CharFormat &f);
    void ascii_char(char c);
    void close_unwanted(const CharFormat &f);
    void open_wanted(const CharFormat &f);
    void close_all();
    void marker(Attr a, bool end);
    void pipe_table(const Table &t);
    void html_table(const Table &t);
    void cell(const TableCell &c);

    OutBuffer out_;
    MarkdownFlavour flavour_;
    bool html_ = false;        // inside an HTML table block: escapes and tags of HTML
    bool wrote_ = false;       // a block is written: the next is set off by a blank line
    bool lineStart_ = true;    // nothing visible yet on this line
    bool digitsOnly_ = false;  // the line so far is digits (a list number could follow)
    size_t spaces_ = 0;        // spaces waiting for the next visible character
    AttrNesting nesting_;
};

}  // namespace dxconv
