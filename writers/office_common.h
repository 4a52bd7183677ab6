// What the DOCX and ODT writers share with RTF: the face, the page, the
// tab kinds, the title.  The package parts are in writers/office_writer.h.
#pragma once

#include "writers/face.h"
#include "writers/format_state.h"
#include "writers/paper.h"
#include "writers/whole_paragraph_writer.h"
#include "writers/xml_writer.h"

#include <ostream>
#include <string>

namespace dxconv {

inline constexpr const char *kGenerator = "dxconv";

// What each format calls a tab stop's kind.
struct TabKindName {
    dxhost::TabKind kind;
    const char *docx, *odt;
};
inline constexpr TabKindName kTabKindNames[] = {
    {dxhost::TabKind::Left, "left", "left"},
    {dxhost::TabKind::Right, "right", "right"},
    {dxhost::TabKind::Decimal, "decimal", "char"},
};
// The row of a kind; the left stop's for any other.
const TabKindName &tab_kind_name(dxhost::TabKind k);

// The right page margin of DOCX and ODT, half a column inside the page
// model's: the reader sets the lines in its own copy of the face, and one a
// little wider than ten characters to the inch (a substitute for the one
// named) must still fit a full ruler line; a face of exactly ten to the
// inch gains no further character.
int32_t office_right_margin(const PageGeometry &g);
// The title of a document: its file name, or "document" without one.
std::string title_of(const dxhost::DocumentInfo &info);

// Page breaks as every paged format sets them: the text after a break inside
// a paragraph goes on at the top of the next page at the left indent (the
// paragraph's first line is behind it); a break at a paragraph's end leaves
// no empty line, the next paragraph starts the page; two breaks in a row
// leave an empty page between.  Neither office format has a break that its
// reader sets so, so the text after a break is a paragraph element of its
// own that begins a page, and an element opens only when it has something
// to hold.
struct PageBreakState {
    bool open = false;         // a paragraph element is open
    bool breakBefore = false;  // the next element begins a page
    bool continued = false;    // the next element goes on a paragraph past a break
    // The layout the next element of a paragraph in `f` is written in.
    ParaFormat layout_of(ParaFormat f) const {
        if (continued) f.first = f.left;
        return f;
    }
    // A page break among a paragraph's items: the open element ends there
    // (`close_text` first ends what it holds open), or, for a second break
    // in a row, an element of its own (`open_element`) stands for the empty
    // page; what follows begins a page.
    template <class CloseText, class OpenElement>
    void page_break(XmlWriter &body, CloseText close_text, OpenElement open_element) {
        if (open) {
            close_text();
            body.close();
            open = false;
        } else if (breakBefore) {
            open_element();  // two in a row: an empty page
            body.close();
            open = false;
        }
        breakBefore = true;
        continued = true;
    }
};

}  // namespace dxconv
