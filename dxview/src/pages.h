// What a page is, for the viewer.
//
// Paragraphs fill pages in document order.  A paragraph's height is its
// text's columns over the width between its indents, rounded up to whole
// lines, times its line spacing (ParagraphSplitter).  A page holds
// kPageTwips: nine inches of text, 54 single-spaced lines, the height of a
// letter-size page inside one-inch margins.  A paragraph that does not fit
// on a page already holding something starts the next page; a paragraph
// that holds a page break ends its page.  A paragraph taller than a page
// has a page of its own.  The rule looks at nothing but the paragraphs
// before, so the pages of a document are the same whichever checkpoint a
// reading starts from.
#pragma once

#include <cstdint>

namespace dxview {

inline constexpr int32_t kPageTwips = 54 * 240;

struct PageCount {
    uint32_t started = 0;  // pages begun so far
    int32_t used = 0;      // twips used on the last of them
    bool breakPending = false;

    // Places a paragraph; returns its page (from 0).
    uint32_t place(int32_t height, bool pageBreak) {
        if (started == 0 || breakPending || (used > 0 && used + height > kPageTwips)) {
            ++started;
            used = 0;
        }
        used += height;
        breakPending = pageBreak;
        return started - 1;
    }
};

}  // namespace dxview
