// Pandoc's document model as JSON (API version kPandocApiVersion, that of
// pandoc 2.17), which pandoc reads with `-f json` and writes to any of its
// formats.  The blocks are those of BlockFeed:
// - a block of lines is a Para, its lines separated by LineBreak, words as
//   Str and Space, attributes as Strong, Emph, Underline and Strikeout;
// - a block whose layout is not the page's default is wrapped in a Div
//   with the class "dx-layout" and the layout as attributes: "align"
//   (centre or justify), "left", "first" and "right" (twips from the
//   paper's left edge, and back from column 79), "spacing" (twips per
//   line) and "tabs" (each stop as its position in twips and L, R or D);
// - a table is a Table, its first row the head, its columns aligned left
//   or right;
// - a page break is a RawBlock for each format that has one: openxml (a
//   page-break run), latex (\newpage) and html (a page-break-after div).
// The metadata: "title" (the file's name), "dx-format" (the module's name
// of the format) and "dx-generation".
#pragma once

#include "writers/block_feed.h"
#include "writers/out_buffer.h"

#include <ostream>
#include <string>

namespace dxconv {

inline constexpr const char *kPandocApiVersion = "[1,22,2,1]";

class PandocWriter : public BlockFeed {
  public:
    explicit PandocWriter(std::ostream &out);

    void begin(const dxhost::DocumentInfo &info) override;
    void on_break(int32_t kind, int32_t flags) override;

  protected:
    void block_start(const ParaFormat &format) override;
    void block_content(const Item *items, size_t n) override;
    void block_line_break() override;
    void block_end() override;
    void table(const Table &t) override;
    void page_break() override;
    void blocks_done() override;

  private:
    using Attr = AttrNesting::Attr;

    void block_comma();
    void inline_element(const char *json);
    void inline_items(const Item *items, size_t n);
    void word_char(uint8_t code, const CharFormat &f);
    void flush_word();
    void close_unwanted(const CharFormat &f);
    void open_wanted(const CharFormat &f);
    void close_all();
    void cell(const TableCell &c);
    void head();

    OutBuffer out_;
    bool headWritten_ = false;
    bool firstBlock_ = true;
    bool divOpen_ = false;
    std::string word_;       // the Str being gathered
    bool spaces_ = false;    // a Space waits for the next word
    bool lineStart_ = true;  // nothing yet on this line: spaces are dropped
    bool first_[AttrNesting::kAttrs + 1] =
        {};  // per open list (the inlines, then each wrapper): no element yet
    AttrNesting nesting_;
    dxhost::DocumentInfo info_;
};

}  // namespace dxconv
