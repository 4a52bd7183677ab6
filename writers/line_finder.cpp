#include "writers/line_finder.h"

#include "writers/pdf_writer.h"

namespace dxconv {

LineFinder::LineFinder() : LineComposer(static_cast<LineSink &>(*this)) {}

void LineFinder::line(const ComposedLine &line) {
    ++lines_;
    // A character is one span, and the spans a justified line repeats to
    // widen its gaps carry the same item: each item counts once.
    uint32_t last = LineCell::kNoItem;
    for (size_t i = 0; i < line.spanCount; ++i) {
        const LineCell &c = line.spans[i].cell;
        if (c.len == 0 || c.blank() || c.item == LineCell::kNoItem || c.item == last) continue;
        last = c.item;
        ++placed_;
    }
}

void LineFinder::end_piece() {
    LineComposer::end_piece();
    linesBefore_ = lines_;
}

int LineFinder::units_per_column() const { return PdfWriter::kUnitsPerColumn; }

int LineFinder::advance(const CharFormat &f) const { return PdfWriter::unit_advance(f); }

ParaFormat part_layout(const std::vector<IndentSplit> &splits, size_t k, const ParaFormat &end) {
    ParaFormat f = k < splits.size() ? splits[k].before : end;
    if (k > 0) f.first = splits[k - 1].before.left;
    return f;
}

}  // namespace dxconv
