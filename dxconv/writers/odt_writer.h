// The ODF text document (ODT): mimetype (stored first, uncompressed),
// manifest, content, styles (the page and the fixed-pitch face) and meta
// (the title).  Paragraphs and spans of equal formatting share one automatic
// style.
#ifndef DXCONV_WRITERS_ODT_WRITER_H
#define DXCONV_WRITERS_ODT_WRITER_H

#include "writers/paper.h"
#include "writers/paragraph_writer.h"
#include "writers/xml_writer.h"

#include <map>
#include <ostream>
#include <string>

namespace dxconv {

class OdtWriter : public ParagraphWriter {
public:
    OdtWriter(std::ostream &out, Paper paper) : out_(out), paper_(paper) {}
    void begin(const dxhost::DocumentInfo &info) override;

protected:
    void paragraph(const ParaFormat &format, const std::vector<Item> &items) override;
    void finish() override;

private:
    // The name of the automatic style with these properties, made on first use.
    std::string paragraphStyle(const ParaFormat &f, int32_t halfPoints, bool pageBreakBefore);
    std::string textStyle(const CharFormat &f);

    std::ostream &out_;
    Paper paper_;
    std::string title_ = "document";
    XmlWriter body_{XmlWriter::Fragment};
    XmlWriter styles_{XmlWriter::Fragment}; // the automatic styles, in order made
    std::map<std::string, std::string> paraStyles_, textStyles_; // properties -> name
};

} // namespace dxconv

#endif
