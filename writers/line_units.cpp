/*
 * Keeps the open line as spans sorted by position that do not overlap, so that one binary search
 * for the first span ending after a unit serves truncating, overwriting, looking up and moving a
 * tail. The size is held apart from the spans, since a line may reach past its last one; units in
 * no span read as empty cells. Once the line is done, write_out turns the spans into one cell per
 * unit.
 */
#include "writers/line_units.h"

namespace dxconv {

void LineUnits::clear() {
    spans_.clear();  // keeping their room
    size_ = 0;
}

void LineUnits::reach(int units) { size_ = std::max(size_, units); }

size_t LineUnits::first_ending_after(int u) const {
    return static_cast<size_t>(
        std::partition_point(spans_.begin(), spans_.end(),
                             [u](const Span &s) { return s.at + s.width <= u; }) -
        spans_.begin());
}

void LineUnits::truncate(int units) {
    const size_t i = first_ending_after(units);
    if (i < spans_.size() && spans_[i].at < units) {
        spans_[i].width = units - spans_[i].at;  // its covered units past the end go
        spans_.resize(i + 1);
    } else {
        spans_.resize(i);
    }
    size_ = std::min(size_, units);
}

// Over what is there: a span cut by the new one's start keeps its left
// part; one cut by its end leaves its right part covered in its format.
void LineUnits::overwrite(int at, const LineCell &cell, int width) {
    const int end = at + width;
    const size_t i = first_ending_after(at);
    size_t j = i;
    while (j < spans_.size() && spans_[j].at < end) ++j;
    // Three at most: writing width 3 at unit 4 into a span of [0, 10) gives [0, 4), the new [4, 7)
    // and a covered [7, 10).
    Span replace[3];
    size_t n = 0;
    if (i < j && spans_[i].at < at)
        replace[n++] = {spans_[i].at, at - spans_[i].at, spans_[i].cell};
    replace[n++] = {at, width, cell};
    if (i < j && spans_[j - 1].at + spans_[j - 1].width > end) {
        const Span &last = spans_[j - 1];
        replace[n++] = {end, last.at + last.width - end, LineCell::cover_of(last.cell.format)};
    }
    const auto first = spans_.begin() + static_cast<std::ptrdiff_t>(i);
    spans_.erase(first, spans_.begin() + static_cast<std::ptrdiff_t>(j));
    spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i), replace, replace + n);
}

LineCell LineUnits::unit(int u) const {
    const size_t i = first_ending_after(u);
    if (i == spans_.size() || spans_[i].at > u) return LineCell{};
    const Span &s = spans_[i];
    return u == s.at ? s.cell : LineCell::cover_of(s.cell.format);
}

void LineUnits::move_tail(int from, LineUnits &into, int to) {
    if (size_ <= from) return;
    const int shift = to - from;
    size_t i = first_ending_after(from);
    if (i < spans_.size() && spans_[i].at < from) {
        // A character cut at `from`: its covered units from there on go.
        const Span &s = spans_[i];
        into.set(to, LineCell::cover_of(s.cell.format), s.at + s.width - from);
        // Cut after the call above, which still needs the old width.
        spans_[i].width = from - s.at;
        ++i;
    }
    for (size_t k = i; k < spans_.size(); ++k)
        into.set(spans_[k].at + shift, spans_[k].cell, spans_[k].width);
    // Carries over empty units at the end, which no span holds.
    into.reach(to + size_ - from);
    spans_.resize(i);
    size_ = from;
}

void LineUnits::write_out(std::vector<LineCell> &out) const {
    // No span ends past size_, a rule that set, truncate and move_tail keep and the writes below
    // rely on.
    out.resize(static_cast<size_t>(size_));
    LineCell *u = out.data();
    LineCell *const end = u + size_;
    const LineCell empty;
    for (const Span &s : spans_) {
        LineCell *const at = out.data() + s.at;
        while (u < at) *u++ = empty;
        *u++ = s.cell;
        const LineCell cover = LineCell::cover_of(s.cell.format);
        for (LineCell *const to = at + s.width; u < to;) *u++ = cover;
    }
    while (u < end) *u++ = empty;
}

}  // namespace dxconv
