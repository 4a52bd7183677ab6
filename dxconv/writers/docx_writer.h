// WordprocessingML (DOCX, the transitional schema): a minimal package with
// the document, its styles (a fixed-pitch face by default), settings (the
// default tab interval of the layout), and the title in the core properties.
#ifndef DXCONV_WRITERS_DOCX_WRITER_H
#define DXCONV_WRITERS_DOCX_WRITER_H

#include "writers/paper.h"
#include "writers/paragraph_writer.h"
#include "writers/xml_writer.h"

#include <ostream>
#include <string>

namespace dxconv {

class DocxWriter : public ParagraphWriter {
public:
    DocxWriter(std::ostream &out, Paper paper) : out_(out), paper_(paper) {}
    void begin(const dxhost::DocumentInfo &info) override;

protected:
    void paragraph(const ParaFormat &format, const std::vector<Item> &items) override;
    void finish() override;

private:
    void paragraphProperties(const ParaFormat &format, int32_t halfPoints);
    void run(const std::vector<Item> &items, size_t from, size_t to);

    std::ostream &out_;
    Paper paper_;
    std::string title_ = "document";
    XmlWriter body_{XmlWriter::Fragment};
};

} // namespace dxconv

#endif
