// The pages of the paged output: lines fill the text height of the paper,
// each taking line_advance() of its spacing and type (paper.h); a line that
// does not fit on a page that holds lines begins the next page, at its top;
// a page break ends the page, except one that falls at the top of a page
// the last one's overflow began (no empty page).  The PDF lays its pages
// out by this rule, and a host that shows the PDF's pages counts them by
// it, so that "page 12" is the same page everywhere.
#pragma once

#include "writers/paper.h"

#include <cstdint>

namespace dxconv {

struct PageFlow {
    int32_t top = 0, bottom = 0;  // the text area: twips from the paper's top
    int32_t y = 0;                // where the next line goes
    int32_t lineTop = 0;          // where the last line placed went
    int lines = 0;                // lines on the page being filled
    bool fromOverflow = false;    // the page began because the last one was full
    uint32_t page = 0;            // the page being filled, from 0

    static PageFlow on(const PageGeometry &g) {
        PageFlow f;
        f.top = f.y = f.lineTop = g.marginTop;
        f.bottom = g.height - g.marginBottom;
        return f;
    }
    // Places a line `advance` twips high; true when it begins a new page.
    bool place(int32_t advance) {
        const bool fresh = lines > 0 && y + advance > bottom;
        if (fresh) {
            ++page;
            y = top;
            lines = 0;
            fromOverflow = true;
        }
        lineTop = y;
        y += advance;
        ++lines;
        return fresh;
    }
    // A page break: true when it ends the page being filled.
    bool page_break() {
        const bool ends = !(lines == 0 && fromOverflow);
        if (ends) ++page;
        y = top;
        lines = 0;
        fromOverflow = false;
        return ends;
    }
    // Pages that hold a line or were ended by a break so far.
    uint32_t begun() const { return page + (lines > 0 ? 1 : 0); }
};

}  // namespace dxconv
