// The printed page as PDF: the fixed-column layout of page_layout drawn on
// the paper with cairo and pango, in DejaVu Sans Mono (embedded), with the
// text in reading order and the document's title in the metadata.
#ifndef DXCONV_WRITERS_PDF_WRITER_H
#define DXCONV_WRITERS_PDF_WRITER_H

#include "writers/page_layout.h"
#include "writers/paper.h"
#include "writers/paragraph_writer.h"

#include <memory>
#include <ostream>
#include <string>

namespace dxconv {

class PdfWriter : public ParagraphWriter {
public:
    PdfWriter(std::ostream &out, Paper paper);
    ~PdfWriter() override;
    void begin(const dxhost::DocumentInfo &info) override;

protected:
    void paragraph(const ParaFormat &format, const std::vector<Item> &items) override;
    void finish() override;

private:
    struct Canvas; // the cairo surface and the pango layout
    void start();
    void drawLine(const LaidLine &line);
    void pageBreak();

    std::ostream &out_;
    PageGeometry page_;
    std::string title_ = "document";
    std::string pdf_; // the surface writes here
    std::unique_ptr<Canvas> canvas_;
    int32_t y_ = 0;          // twips from the top of the page to the next line
    int linesOnPage_ = 0;
    bool pageFromOverflow_ = false; // the page began because the last one was full
};

} // namespace dxconv

#endif
