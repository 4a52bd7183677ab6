// WordprocessingML (DOCX, the transitional schema): a minimal package with
// the document, its styles (a fixed-pitch face by default), settings (the
// default tab interval of the layout), and the title in the core properties.
#pragma once

#include "writers/office_writer.h"

namespace dxconv {

class DocxWriter : public OfficeWriter {
  public:
    DocxWriter(std::ostream &out, Paper paper) : OfficeWriter(out, paper, XmlWriter::Part) {}
    void begin(const dxhost::DocumentInfo &info) override;

  protected:
    void paragraph_start(const ParaFormat &format, int32_t halfPoints) override;
    void paragraph_items(const Item *items, size_t n) override;
    void paragraph_end() override;
    void finish() override;

  private:
    void start();
    void paragraph_properties(const ParaFormat &format, int32_t halfPoints, bool pageBreakBefore);
    static void write_properties(XmlWriter &x, const ParaFormat &format, int32_t halfPoints,
                                 bool pageBreakBefore);
    void open_element();
    void run(const Item *items, size_t from, size_t to);

    bool started_ = false;  // word/document.xml is begun in body_
    ParaFormat format_;     // the paragraph being written
    int32_t type_ = dxhost::kDefaultHalfPoints;
    PageBreakState breaks_;
    std::vector<uint8_t> text_;  // the codes of the text element being made
    // The properties of the last paragraph, and their markup.
    struct Properties {
        ParaFormat format;
        int32_t halfPoints = 0;
        bool pageBreakBefore = false;
        bool made = false;
    } lastProps_;
    XmlWriter pPr_{XmlWriter::Fragment};
};

}  // namespace dxconv
