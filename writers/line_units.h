// The units of a line the composer (page_layout.h) sets, and the open line
// it keeps them in.
#pragma once

#include "writers/format_state.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dxconv {

// One unit of a line (a column of the text sink): the UTF-8 of its
// character (nothing for an empty unit, or one that the character before
// covers, being wider than a unit), its format, and which of the
// paragraph's content items put it there, so that a host can tell where a
// piece of the paragraph's text stands on the page.  A paragraph's content
// items are counted from 0 at its start, in the order the composer is given
// them: each code of put_text (spaces and code 0 included) is one, and so
// is each no-break space, tab and page break.
struct LineCell {
    static constexpr uint32_t kNoItem = UINT32_MAX;  // an empty column, a space between words
    char bytes[3] = {};
    uint8_t len = 0;
    CharFormat format;
    uint32_t item = kNoItem;
    bool covered = false;  // taken by the character before (the PDF's wide type)
    bool blank() const { return (len == 0 && !covered) || (len == 1 && bytes[0] == ' '); }
    // A unit that the character of `c` covers.
    static LineCell cover_of(const CharFormat &f) {
        LineCell c;
        c.format = f;
        c.covered = true;
        return c;
    }
};

// The open line: spans of units, each a unit's cell and the units after it
// that are covered in its format.  A character is one span whatever its
// width (in the PDF's units a character of pitch 1 takes 240), so setting a
// line costs what its characters cost, and a sink that wants the units one
// by one has them written out once, when the line is finished.  Units that
// no span holds are empty (a default LineCell).
class LineUnits {
  public:
    // Units reached: one past the last one written or reached.
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear();
    // The line holds at least `units` units (the new ones empty).
    void reach(int units);
    // The first `units` units stay, the rest go.
    void truncate(int units);
    // Unit `at` holds `cell` and the width - 1 units after it are covered
    // in its format, over whatever was there (width >= 1).
    void set(int at, const LineCell &cell, int width) {
        size_ = std::max(size_, at + width);
        if (spans_.empty() || spans_.back().at + spans_.back().width <= at)
            spans_.emplace_back(at, width, cell);  // the line being filled left to right
        else
            overwrite(at, cell, width);
    }
    // The cell of unit u.
    LineCell unit(int u) const;

    // The spans, left to right.
    size_t spans() const { return spans_.size(); }
    int span_at(size_t i) const { return spans_[i].at; }
    int span_end(size_t i) const { return spans_[i].at + spans_[i].width; }
    const LineCell &span_cell(size_t i) const { return spans_[i].cell; }

    // Units [from, size()) go to unit `to` on, in `into`, whose units from
    // `to` on are empty; this line keeps [0, from).
    void move_tail(int from, LineUnits &into, int to);
    // Units [0, size()) one by one.
    void write_out(std::vector<LineCell> &out) const;

  private:
    struct Span {
        Span() = default;
        Span(int a, int w, const LineCell &c) : at(a), width(w), cell(c) {}
        int at = 0, width = 0;
        LineCell cell;
    };
    void overwrite(int at, const LineCell &cell, int width);
    // The first span that ends after unit u.
    size_t first_ending_after(int u) const;

    std::vector<Span> spans_;  // left to right, never overlapping
    int size_ = 0;
};

}  // namespace dxconv
