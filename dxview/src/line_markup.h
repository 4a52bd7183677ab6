// A paragraph's markup as the lines of the printed page: the PDF's line
// composer (writers/page_layout.h, in the PDF's units, the true width of
// every pitch) breaks the paragraph, and each line is a block of its own,
// as high as the PDF's line, with every piece of text at the column the
// composer put it: indents, tab stops of every type, centring and
// justification are where --layout and the PDF have them, and the browser
// never breaks a line itself.  The text of the markup is the paragraph's
// text exactly (spaces, tabs, no-break spaces, in order): what the
// composer turned into room (the spaces between words, a tab's gap, the
// spaces a line break takes) stands in a gap of the room's width, so that
// find, selection and a screen reader see the document's words.
//
//   <p class="lines"><span class="ln">text<span class="g" style="width:8ch">\t</span>
//   <b>bold</b></span><span class="ln">...</span></p>
//
// Character formats are kept as the HTML writer writes them (b, i, u, s,
// a font size for another pitch); a gap carries the underline or the
// strike-through the composer drew through it (classes u, s).
#pragma once

#include "writers/page_layout.h"

#include <string>
#include <vector>

namespace dxview {

class LineMarkup : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    LineMarkup();
    // The markup of the paragraphs finished since the last call.
    std::string take();

  private:
    void put_text(const uint8_t *codes, size_t n, const dxconv::CharFormat &f) override;
    void put_no_break_space(const dxconv::CharFormat &f) override;
    void put_tab(const dxconv::CharFormat &f, const dxconv::Item *after, size_t n) override;
    void put_page_break(const dxconv::CharFormat &f) override;
    void skip_items(const uint8_t *codes, size_t n) override;
    void paragraph_done() override;

    void line(const dxconv::ComposedLine &line) override;
    void page_break() override {}
    bool spaces_lines() const override { return true; }
    int units_per_column() const override;
    int advance(const dxconv::CharFormat &f) const override;

    void item(std::string_view text);
    std::string_view item_text(uint32_t i) const;
    bool spaces_only(uint32_t from, uint32_t to) const;
    // A unit that shows one of the paragraph's characters (not room: an
    // empty unit, one a character covers, a space the composer put between
    // words or through a tab's gap, a no-break space, which shows nothing
    // and in a large type would raise its line over the next).
    bool shown(const dxconv::LineCell &c) const {
        return c.len != 0 && !c.blank() && c.item != dxconv::LineCell::kNoItem && c.item >= next_;
    }
    void gap(int units, uint32_t to, const dxconv::CharFormat &f);
    void open_run(const dxconv::CharFormat &f);
    void close_run();
    void close_line();

    std::string escaped_[256];  // each code page 437 code as HTML text
    // The open paragraph's content items, as the composer counts them: the
    // text of item i is text_[starts_[i], starts_[i + 1]).
    std::string text_;
    std::vector<uint32_t> starts_;
    uint32_t next_ = 0;  // the first item not yet in the markup
    std::string out_;    // markup of finished paragraphs
    bool inPara_ = false, inLine_ = false, inRun_ = false;
    dxconv::CharFormat run_;  // the format of the open run
    int at_ = 0;              // the unit the open line's markup has reached
};

}  // namespace dxview
