// The ODF text document (ODT): mimetype (stored first, uncompressed),
// manifest, content, styles (the page and the fixed-pitch face) and meta
// (the title).  Paragraphs and spans of equal formatting share one automatic
// style (among the last 2,048 made: StyleNames).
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

    // Properties (their markup) -> the name of the automatic style made for
    // them.  A document whose rulers are ever new would make styles without
    // end: past kMaxStyles the names are forgotten and properties seen again
    // get a style of their own, the same properties under a new name.
    class StyleNames {
      public:
        static constexpr size_t kMaxStyles = 2048;
        explicit StyleNames(char prefix) : prefix_(prefix) {}
        // The name for `props`, and whether it is new (its style is to be
        // written).
        std::pair<std::string, bool> name(const std::string &props);

      private:
        char prefix_;
        size_t made_ = 0;
        std::map<std::string, std::string> names_;
    };

    // body_ holds the paragraphs; the automatic styles they use stand
    // before them in content.xml, taken out to stylesPart_ as they grow.
    XmlWriter styles_{XmlWriter::Fragment};
    SpooledPart stylesPart_;
    StyleNames paraStyles_{'P'}, textStyles_{'T'};
    // The paragraph style asked for last, which the next paragraph mostly
    // asks for again.
    struct LastParagraph {
        ParaFormat format;
        int32_t halfPoints = 0;
        bool pageBreakBefore = false;
        std::string name;  // empty before the first
    } lastPara_;

    // The paragraph being written.
    ParaFormat format_;
    int32_t type_ = dxhost::kDefaultHalfPoints;
    bool afterChar_ = false;  // a space after a character stands as itself
    bool spanOpen_ = false;
    CharFormat open_;            // the format of the open span
    std::vector<uint8_t> text_;  // the codes of the character data not yet written
    PageBreakState breaks_;
};

}  // namespace dxconv
