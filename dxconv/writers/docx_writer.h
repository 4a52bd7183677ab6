// WordprocessingML (DOCX, the transitional schema): a minimal package with
// the document, its styles (a fixed-pitch face by default), settings (the
// default tab interval of the layout), and the title in the core properties.
#ifndef DXCONV_WRITERS_DOCX_WRITER_H
#define DXCONV_WRITERS_DOCX_WRITER_H

#include "writers/office_common.h"
#include "writers/paragraph_writer.h"

#include <ostream>
#include <string>

namespace dxconv {

class DocxWriter : public ParagraphWriter {
public:
    DocxWriter(std::ostream &out, Paper paper) : out_(out), paper_(paper) {}
    void begin(const dxhost::DocumentInfo &info) override;

protected:
    void paragraphStart(const ParaFormat &format, int32_t halfPoints) override;
    void paragraphItems(const Item *items, size_t n) override;
    void paragraphEnd() override;
    void finish() override;

private:
    void start();
    void paragraphProperties(const ParaFormat &format, int32_t halfPoints);
    void run(const Item *items, size_t from, size_t to);

    std::ostream &out_;
    Paper paper_;
    std::string title_ = "document";
    // word/document.xml, written to a temporary file as it is made.
    XmlWriter body_;
    SpooledPart part_;
    bool started_ = false;
};

} // namespace dxconv

#endif
