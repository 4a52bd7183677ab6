// A standalone HTML5 page: one <p> per paragraph with its indents, alignment
// and line spacing, in a monospace face where one ruler column is 1ch, so
// that tab stops land at their columns; attributes as markup.
//
// A paragraph's opening tag carries its layout with the left edge an indent
// tab moves after the first words, so the paragraph is kept back until it
// ends, or until it holds kHoldBytes of output: from there on the rest of it
// goes out as it is made.
#pragma once

#include "writers/code_table.h"
#include "writers/out_buffer.h"
#include "writers/paragraph_feed.h"

#include <ostream>
#include <string>
#include <string_view>

namespace dxconv {

class HtmlWriter : public ParagraphFeed {
  public:
    explicit HtmlWriter(std::ostream &out);

    void begin(const dxhost::DocumentInfo &info) override;
    void end() override;
    void on_break(int32_t kind, int32_t flags) override;

    // Hands what has been written so far to the stream.  A host that shows
    // paragraphs one at a time (without begin(), so with no page around
    // them) calls it after each paragraph end to take that paragraph's
    // markup.
    void flush() { out_.flush(); }

    // The page's style sheet (what begin() puts in the head), for a host
    // that shows paragraphs in a page of its own.
    static std::string_view style_sheet();

    static constexpr size_t kHoldBytes = 64 * 1024;

  protected:
    void put_text(const uint8_t *codes, size_t n, const CharFormat &f) override;
    void put_no_break_space(const CharFormat &f) override;
    void put_tab(const CharFormat &f, const Item *after, size_t n) override;
    void put_page_break(const CharFormat &f) override;
    void end_piece() override;

  private:
    // Character codes to HTML: UTF-8 with &, <, > and " as references.
    using Table = CodeTable<8, true, '&', '<', '>', '"'>;

    void content();
    void open_paragraph();
    void end_paragraph();
    void spill();
    template <class Buffer>
    void run(Buffer &b, const CharFormat &f);
    template <class Fn>
    void write(Fn &&fn);

    OutBuffer out_;
    HoldBuffer body_;  // the paragraph's content while it is kept back
    Table table_;
    bool begun_ = false;   // the page has begun
    bool inPara_ = false;  // a paragraph has content
    bool opened_ = false;  // its opening tag is written: content goes out
    CharFormat open_;      // the markup now open
    int col_ = 0;          // column on the paragraph's first line
};

// Text with &, <, > and " escaped.
std::string html_escape(const std::string &s);

}  // namespace dxconv
