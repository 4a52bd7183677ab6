/*
 * Counts pages by acting as its own composer's sink: finished lines come back to line(), whose
 * heights move the page flow on.
 */
#include "writers/page_counter.h"

#include "writers/pdf_writer.h"

namespace dxconv {

PageCounter::PageCounter() : LineComposer(static_cast<LineSink &>(*this)) {}

void PageCounter::line(const ComposedLine &line) {
    count_.flow.place(line_advance(line.spacing, line.leadHalfPoints));
    // Read after place(), which may have just begun a new page.
    if (!seen_) first_ = count_.flow.page;
    seen_ = true;
}

void PageCounter::page_break() { count_.flow.page_break(); }

int PageCounter::units_per_column() const { return PdfWriter::kUnitsPerColumn; }

int PageCounter::advance(const CharFormat &f) const { return PdfWriter::unit_advance(f); }

uint32_t PageCounter::take_first_page() {
    // A paragraph that set no line stands where the last page begun ends.
    const uint32_t begun = count_.started();
    // Pages count from 0: three begun give 2; none must not wrap below 0.
    const uint32_t page = seen_ ? first_ : (begun ? begun - 1 : 0);
    seen_ = false;
    return page;
}

}  // namespace dxconv
