// What the server reads out of a document for one request: a range of
// paragraphs, a page, the place of a fraction of the document, a word.
// Each reading resumes from the index's nearest checkpoint and stops at a
// bound of ServerBounds: the answer then says where the next request goes on.
#pragma once

#include "doc_state.h"

#include <string>
#include <vector>

namespace dxview {

struct Shown {
    uint32_t number = 0;
    uint32_t page = 0;
    Paragraph paragraph;
};

struct Piece {
    bool pending = false;   // the index has not reached the place yet: ask again
    bool cut = false;       // a bound was reached: go on from `next`
    bool end = false;       // the document ends after the last paragraph given
    uint32_t page = 0;      // for pages: the page given
    bool pageDone = false;  // for pages: the page's last paragraph is in it
    uint32_t next = 0;      // the paragraph after the last one given
    std::vector<Shown> paragraphs;
    std::string warning;  // decoding stopped early here
    bool unread = false;  // the reading could not start (warning says why)
};

// `count` paragraphs from paragraph `from`.
Piece read_range(DocState &doc, uint32_t from, uint32_t count);
// `count` paragraphs from a place of the library's index, at once: nothing
// of the document before it is read.  The paragraphs' pages are not known
// (0).  A reader that cannot resume there gives no paragraph and says why
// in `warning`.
Piece read_from(DocState &doc, const BarePlace &at, uint32_t count);
// The paragraphs of page `page` (from 0), from paragraph `from` on (0: the
// page's first).  kLastPage: the last page, once the index knows it.
inline constexpr uint32_t kLastPage = 0xFFFFFFFFu;
Piece read_page(DocState &doc, uint32_t page, uint32_t from);

struct Place {
    bool pending = false;
    uint32_t paragraph = 0, page = 0;
};
// The paragraph that holds the byte at `fraction` (0..1) of the document.
Place locate(DocState &doc, double fraction);

struct Hit {
    bool pending = false, found = false, cut = false, end = false;
    uint32_t paragraph = 0, page = 0;
    uint32_t resume = 0;    // when cut: where the search goes on
    uint32_t position = 0;  // the stream position the search has reached
};
// The first paragraph at or after `from` (forward) or the last one before
// `from` (backward) whose text holds `needle`, letters A-Z matched without
// regard to case.
Hit find(DocState &doc, const std::string &needle, uint32_t from, bool forward);

struct Count {
    bool pending = false, end = false;
    uint64_t hits = 0;      // occurrences in the paragraphs counted
    uint32_t next = 0;      // the paragraph after the last one counted
    uint32_t position = 0;  // the stream position reached
};
// The occurrences of `needle` (overlapping ones too, matched as find()
// matches) in paragraphs `from` up to `to` (not included), within one
// request's decoding bound: `next` says where the count stopped.
Count count(DocState &doc, const std::string &needle, uint32_t from, uint32_t to);

// ASCII lower case, the rest unchanged.
std::string fold_case(std::string s);

}  // namespace dxview
