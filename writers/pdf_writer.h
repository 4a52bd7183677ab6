// The printed page as PDF: the lines of the fixed-column composer
// (page_layout.h, the one --layout writes) drawn on the paper with cairo and
// pango as each is finished, in DejaVu Sans Mono (embedded), with the text in
// reading order and the document's title in the metadata.  The PDF goes to
// the stream as cairo makes it.
#pragma once

#include "writers/page_flow.h"
#include "writers/page_layout.h"
#include "writers/paper.h"

#include <memory>
#include <ostream>
#include <string>

namespace dxconv {

class PdfWriter : private LineSink, public LineComposer {
  public:
    static constexpr int kUnitsPerColumn = 24;
    // The true density: units of 6 twips, 24 to a column; a character of
    // n half-points takes n (pitch 10, 24 half-points: a column).  A host
    // that counts the PDF's pages sets its lines in the same units.
    static int unit_advance(const CharFormat &f) { return f.halfPoints; }

    PdfWriter(std::ostream &out, Paper paper);
    ~PdfWriter() override;
    void begin(const dxhost::DocumentInfo &info) override;
    void end() override;
    std::string output_error() const override { return error_; }

  private:
    struct Canvas;  // the cairo surface and the pango layout
    // Makes the surface at the first call; false when the PDF cannot be
    // made (output_error() says why).
    bool start();
    void line(const ComposedLine &line) override;
    void page_break() override;
    int units_per_column() const override { return kUnitsPerColumn; }
    bool wants_spans() const override { return true; }
    bool spaces_lines() const override { return true; }
    int advance(const CharFormat &f) const override { return unit_advance(f); }

    std::ostream &out_;
    PageGeometry page_;
    std::string title_ = "document";
    std::string error_;  // why the PDF could not be made
    std::unique_ptr<Canvas> canvas_;
    PageFlow flow_;  // where the next line goes, and on which page
    bool finished_ = false;
};

}  // namespace dxconv
