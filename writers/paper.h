// The printed page of the office formats: the paper, its margins, and the
// paragraph indents as they fall on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dxconv {

struct ParaFormat;
struct Item;

enum class Paper { Letter, A4 };

std::optional<Paper> paper_named(const std::string &name);

// Twips.  Every paper keeps the page model of the other writers: the text
// from the left margin (column 5) to column 79, an inch above and below.
struct PageGeometry {
    int32_t width, height;
    int32_t marginLeft, marginRight, marginTop, marginBottom;
    int32_t text_width() const { return width - marginLeft - marginRight; }
    int32_t text_height() const { return height - marginTop - marginBottom; }
};
PageGeometry geometry_of(Paper paper);

// A paragraph's indents in twips within the text area: left and first line
// from the left margin, right back from column 79.  A ruler may put its left
// column below the page margin; no text goes outside the printable area, so
// every indent is clamped to it.
struct TextIndents {
    int32_t left, right, first;
};
TextIndents text_indents(const ParaFormat &p);

// Twips from one line to the next: the ruler's spacing, but never closer
// than the type the line is spaced by (its size in points, 20 twips each:
// the largest in its paragraph, kTypeItems in page_layout.h), so that no
// line is drawn over another.  Every paged format spaces its lines so, and
// a page holds the same lines in each.
int32_t line_advance(int32_t spacing, int32_t halfPoints);

}  // namespace dxconv
