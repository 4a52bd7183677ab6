// What a page is, for the viewer: the page of the PDF download.  The line
// composer the PDF uses, in the PDF's units (the true width of every
// pitch), sets the paragraphs into lines, and the page rule of the paged
// output (writers/page_flow.h) puts the lines on letter paper; a paragraph
// belongs to the page its first line is on.  Where the next line goes is
// part of a checkpoint, and the composer is given the layout in force when
// a reading resumes, so any checkpoint gives the same pages as a straight
// pass.
#pragma once

#include "writers/page_flow.h"
#include "writers/page_layout.h"

#include <cstdint>

namespace dxview {

struct PageCount {
    dxconv::PageFlow flow = dxconv::PageFlow::on(dxconv::geometry_of(dxconv::Paper::Letter));
    // Pages begun so far.
    uint32_t started() const { return flow.begun(); }
};

// Hears the document's calls as the PDF writer does and counts its pages.
class PageCounter : private dxconv::LineSink, public dxconv::LineComposer {
  public:
    PageCounter();
    void restore(const PageCount &c) { count_ = c; }
    const PageCount &count() const { return count_; }
    // The page the paragraph just finished began on (its first line's);
    // the next paragraph is looked at afresh.
    uint32_t take_first_page();

  private:
    void line(const dxconv::ComposedLine &line) override;
    void page_break() override;
    int units_per_column() const override;
    int advance(const dxconv::CharFormat &f) const override;

    PageCount count_;
    bool seen_ = false;  // a line of the open paragraph has been placed
    uint32_t first_ = 0;
};

}  // namespace dxview
