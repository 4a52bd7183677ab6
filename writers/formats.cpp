#include "writers/formats.h"

#include "writers/docx_writer.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/markdown_writer.h"
#include "writers/odt_writer.h"
#include "writers/pandoc_writer.h"
#include "writers/pdf_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"

#include <strings.h>

namespace dxconv {

namespace {

// One row per format: its name, the extension of its files, then the other
// names and extensions that select it.  A name here is matched in any case.
struct FormatRow {
    Format format;
    const char *name;
    const char *extension;
    const char *aliases[4];
};
constexpr FormatRow kFormats[] = {
    {Format::Text, "text", "txt", {"txt", "plain"}},
    {Format::Html, "html", "html", {"htm", "xhtml"}},
    {Format::Rtf, "rtf", "rtf", {}},
    {Format::Trace, "trace", "jsonl", {"jsonl", "json"}},  // JSON lines
    {Format::Docx, "docx", "docx", {}},
    {Format::Odt, "odt", "odt", {}},
    {Format::Pdf, "pdf", "pdf", {}},
    {Format::Markdown, "markdown", "md", {"md", "commonmark"}},
    {Format::Gfm, "gfm", "md", {"markdown-gfm"}},
    {Format::Pandoc, "pandoc", "json", {"pandoc-json"}},
};

bool same_name(const char *a, const std::string &b) { return a && strcasecmp(a, b.c_str()) == 0; }

}  // namespace

std::optional<Format> format_named(const std::string &name) {
    for (const FormatRow &r : kFormats) {
        if (same_name(r.name, name)) return r.format;
        for (const char *alias : r.aliases)
            if (same_name(alias, name)) return r.format;
    }
    return std::nullopt;
}

std::optional<Format> format_for_file_name(const std::string &name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return std::nullopt;  // no extension (a leading dot starts a hidden name)
    const std::string extension = name.substr(dot + 1);
    for (const FormatRow &r : kFormats)
        if (same_name(r.extension, extension)) return r.format;
    return format_named(extension);
}

std::string format_names() {
    std::string out;
    const size_t n = sizeof kFormats / sizeof kFormats[0];
    for (size_t i = 0; i < n; ++i) {
        if (i) out += i + 1 == n ? " or " : ", ";
        out += kFormats[i].name;
    }
    return out;
}

const char *extension_of(Format f) {
    for (const FormatRow &r : kFormats)
        if (r.format == f) return r.extension;
    return "out";
}

std::vector<Format> all_formats() {
    std::vector<Format> out;
    for (const FormatRow &r : kFormats) out.push_back(r.format);
    return out;
}

const char *name_of(Format f) {
    for (const FormatRow &r : kFormats)
        if (r.format == f) return r.name;
    return "";
}

std::unique_ptr<dxhost::Writer> make_writer(Format f, bool layout, std::ostream &out, Paper paper) {
    switch (f) {
        case Format::Text:
            if (layout) return std::make_unique<LayoutWriter>(out);
            return std::make_unique<TextWriter>(out);
        case Format::Html: return std::make_unique<HtmlWriter>(out);
        case Format::Rtf: return std::make_unique<RtfWriter>(out);
        case Format::Trace: return std::make_unique<TraceWriter>(out);
        case Format::Docx: return std::make_unique<DocxWriter>(out, paper);
        case Format::Odt: return std::make_unique<OdtWriter>(out, paper);
        case Format::Pdf: return std::make_unique<PdfWriter>(out, paper);
        case Format::Markdown:
            return std::make_unique<MarkdownWriter>(out, MarkdownFlavour::CommonMark);
        case Format::Gfm: return std::make_unique<MarkdownWriter>(out, MarkdownFlavour::Gfm);
        case Format::Pandoc: return std::make_unique<PandocWriter>(out);
    }
    return nullptr;
}

}  // namespace dxconv
