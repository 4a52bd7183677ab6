// The ODF text document (ODT): mimetype (stored first, uncompressed),
// manifest, content, styles (the page and the fixed-pitch face) and meta
// (the title).  Paragraphs and spans of equal formatting share one automatic
// style.
#pragma once

#include "writers/office_writer.h"

#include <map>
#include <string>

namespace dxconv {

class OdtWriter : public OfficeWriter {
  public:
    OdtWriter(std::ostream &out, Paper paper) : OfficeWriter(out, paper, XmlWriter::Fragment) {}

  protected:
    void paragraph_start(const ParaFormat &format, int32_t halfPoints) override;
    void paragraph_items(const Item *items, size_t n) override;
    void paragraph_end() override;
    void finish() override;

  private:
    void flush_text();
    void close_span();
    void spaces(size_t n);
    void open_element();

    // The name of the automatic style with these properties, made on first use.
    std::string paragraph_style(const ParaFormat &f, int32_t halfPoints, bool pageBreakBefore);
    std::string text_style(const CharFormat &f);

    // body_ holds the paragraphs; the automatic styles they use stand
    // before them in content.xml.
    XmlWriter styles_{XmlWriter::Fragment};  // the automatic styles, in order made
    std::map<std::string, std::string> paraStyles_, textStyles_;  // properties -> name

    // The paragraph being written.
    ParaFormat format_;
    int32_t type_ = dxhost::kDefaultHalfPoints;
    bool afterChar_ = false;  // a space after a character stands as itself
    bool spanOpen_ = false;
    CharFormat open_;   // the format of the open span
    std::string text_;  // character data not yet written
    PageBreakState breaks_;
};

}  // namespace dxconv
