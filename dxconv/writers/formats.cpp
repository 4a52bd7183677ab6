/*
 * Maps output formats to names and file extensions through one table, and builds the writer for a
 * chosen format. The lookups and the list of formats all scan kFormats, so they agree with each
 * other. makeWriter() has a switch of its own, so a new format needs both a table row and a case
 * there.
 */
#include "writers/formats.h"

#include "writers/docx_writer.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/odt_writer.h"
#include "writers/pdf_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"

namespace dxconv {

namespace {
struct FormatRow {
    const char *name;
    Format format;
    const char *extension;
};
constexpr FormatRow kFormats[] = {
    {"text", Format::Text, "txt"},
    {"html", Format::Html, "html"},
    {"rtf", Format::Rtf, "rtf"},
    {"trace", Format::Trace, "jsonl"}, // JSON lines
    {"docx", Format::Docx, "docx"},
    {"odt", Format::Odt, "odt"},
    {"pdf", Format::Pdf, "pdf"},
};
} // namespace

// Compares the whole name, case included: "html" finds Format::Html, while "HTML" gives nullopt.
std::optional<Format> formatNamed(const std::string &name) {
    for (const FormatRow &r : kFormats)
        if (name == r.name)
            return r.format;
    return std::nullopt;
}

const char *extensionOf(Format f) {
    for (const FormatRow &r : kFormats)
        if (r.format == f)
            return r.extension;
    // Reached only by a format that has no row in the table.
    return "out";
}

std::vector<Format> allFormats() {
    std::vector<Format> out;
    for (const FormatRow &r : kFormats)
        out.push_back(r.format);
    return out;
}

const char *nameOf(Format f) {
    for (const FormatRow &r : kFormats)
        if (r.format == f)
            return r.name;
    return "";
}

// HtmlWriter keeps a reference to the stream, so the stream must outlive the writer.
std::unique_ptr<dxhost::Writer> makeWriter(Format f, bool layout, std::ostream &out,
                                           Paper paper) {
    switch (f) {
    case Format::Text:
        if (layout)
            return std::make_unique<LayoutWriter>(out);
        return std::make_unique<TextWriter>(out);
    case Format::Html: return std::make_unique<HtmlWriter>(out);
    case Format::Rtf: return std::make_unique<RtfWriter>(out);
    case Format::Trace: return std::make_unique<TraceWriter>(out);
    case Format::Docx: return std::make_unique<DocxWriter>(out, paper);
    case Format::Odt: return std::make_unique<OdtWriter>(out, paper);
    case Format::Pdf: return std::make_unique<PdfWriter>(out, paper);
    }
    // Every enumerator returns above, so only a value outside the enum gets here.
    return nullptr;
}

} // namespace dxconv
