/*
 * Counts finished lines and the characters on them in the PDF's units, and works out the layout of
 * one part of a split paragraph.
 */
#include "writers/line_finder.h"

#include "writers/pdf_writer.h"

namespace dxconv {

LineFinder::LineFinder() : LineComposer(static_cast<LineSink &>(*this)) {}

void LineFinder::line(const ComposedLine &line) {
    ++lines_;
    placed_ += line.glyphs;
}

void LineFinder::end_piece() {
    LineComposer::end_piece();
    // Taken after the base call, so that a line finished there counts as before the next piece.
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
