// The pages of a document as the PDF writer sets them, counted without
// drawing: what a page is for the viewer (the page of the PDF download) and
// for the catalogue record (its page count).  The line
// composer the PDF uses, in the PDF's units (the true width of every
// pitch), sets the paragraphs into lines, and the page rule of the paged
// output (writers/page_flow.h) puts the lines on letter paper; a paragraph
// belongs to the page its first line is on.  The counter takes the lines
// without their cells (only how high each is), which spares the composer
// writing out every unit of them.  Where the next line goes is
// part of a checkpoint, and the composer is given the layout in force when
// a reading resumes, so any checkpoint gives the same pages as a straight
// pass.
#pragma once

#include "writers/page_flow.h"
#include "writers/page_layout.h"

#include <cstdint>

namespace dxconv {

struct PageCount {
    PageFlow flow = PageFlow::on(geometry_of(Paper::Letter));
    // Pages begun so far.
    uint32_t started() const { return flow.begun(); }
};

// Hears the document's calls as the PDF writer does and counts its pages.
class PageCounter : private LineSink, public LineComposer {
  public:
    PageCounter();
    void restore(const PageCount &c) { count_ = c; }
    const PageCount &count() const { return count_; }
    // The page the paragraph just finished began on (its first line's);
    // the next paragraph is looked at afresh.
    uint32_t take_first_page();
    // Pages begun so far: at the end of a document, its pages (a document
    // that sets no line has none).
    uint32_t pages() const { return count_.started(); }

  private:
    void line(const ComposedLine &line) override;
    void page_break() override;
    int units_per_column() const override;
    int advance(const CharFormat &f) const override;
    bool wants_cells() const override { return false; }
    bool spaces_lines() const override { return true; }

    PageCount count_;
    bool seen_ = false;  // a line of the open paragraph has been placed
    uint32_t first_ = 0;
};

}  // namespace dxconv
