// The output formats by name, and a writer for each.
#ifndef DXCONV_WRITERS_FORMATS_H
#define DXCONV_WRITERS_FORMATS_H

#include "host/writer.h"
#include "writers/paper.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dxconv {

enum class Format { Text, Html, Rtf, Trace, Docx, Odt, Pdf };

std::optional<Format> formatNamed(const std::string &name);
// The file name extension of a format's output, without the dot.
const char *extensionOf(Format f);
// Every format in the table's order, and the name --to takes for it (for
// hosts that list the formats, such as the Python package).
std::vector<Format> allFormats();
const char *nameOf(Format f);

// `layout` selects the column layout for text; the other formats ignore it.
// `paper` is the page of DOCX, ODT and PDF.
std::unique_ptr<dxhost::Writer> makeWriter(Format f, bool layout, std::ostream &out,
                                           Paper paper = Paper::Letter);

} // namespace dxconv

#endif
