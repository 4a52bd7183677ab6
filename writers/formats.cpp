#include "writers/formats.h"

#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/markdown_writer.h"
#include "writers/pandoc_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"
#ifdef DXWRITERS_HAVE_ZIP
#include "writers/docx_writer.h"
#include "writers/odt_writer.h"
#endif
#ifdef DXWRITERS_HAVE_PDF
#include "writers/pdf_writer.h"
#endif

#include <strings.h>

#include <cctype>

namespace dxconv {

namespace {

#ifdef DXWRITERS_HAVE_ZIP
constexpr bool kHaveZip = true;
#else
constexpr bool kHaveZip = false;
#endif
#ifdef DXWRITERS_HAVE_PDF
constexpr bool kHavePdf = true;
#else
constexpr bool kHavePdf = false;
#endif

// One row per format: its name, the extension of its files, then the other
// names and extensions that select it.  A name here is matched in any case.
// `built` says whether this build has its writer, `needs` which Debian
// packages a build without it lacks.
struct FormatRow {
    Format format;
    const char *name;
    const char *extension;
    const char *aliases[4];
    bool built;
    const char *needs;
};
constexpr FormatRow kFormats[] = {
    {Format::Text, "text", "txt", {"txt", "plain"}, true, ""},
    {Format::Html, "html", "html", {"htm", "xhtml"}, true, ""},
    {Format::Rtf, "rtf", "rtf", {}, true, ""},
    {Format::Trace, "trace", "jsonl", {"jsonl", "json"}, true, ""},  // JSON lines
    {Format::Docx, "docx", "docx", {}, kHaveZip, "libzip-dev"},
    {Format::Odt, "odt", "odt", {}, kHaveZip, "libzip-dev"},
    {Format::Pdf, "pdf", "pdf", {}, kHavePdf, "libcairo2-dev and libpango1.0-dev"},
    {Format::Markdown, "markdown", "md", {"md", "commonmark"}, true, ""},
    {Format::Gfm, "gfm", "md", {"markdown-gfm"}, true, ""},
    {Format::Pandoc, "pandoc", "json", {"pandoc-json"}, true, ""},
};

const FormatRow *row_of(Format f) {
    for (const FormatRow &r : kFormats)
        if (r.format == f) return &r;
    return nullptr;
}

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
    const FormatRow *r = row_of(f);
    return r ? r->extension : "out";
}

std::vector<Format> all_formats() {
    std::vector<Format> out;
    for (const FormatRow &r : kFormats) out.push_back(r.format);
    return out;
}

const char *name_of(Format f) {
    const FormatRow *r = row_of(f);
    return r ? r->name : "";
}

bool format_built(Format f) {
    const FormatRow *r = row_of(f);
    return r && r->built;
}

std::string format_not_built_message(Format f) {
    const FormatRow *r = row_of(f);
    if (!r) return "unknown format";
    std::string shown = r->name;
    for (char &c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return shown + " output was not built: install " + r->needs + " and rebuild";
}

std::string built_format_names(const char *separator) {
    std::string out;
    for (const FormatRow &r : kFormats) {
        if (!r.built) continue;
        if (!out.empty()) out += separator;
        out += r.name;
    }
    return out;
}

std::unique_ptr<dxhost::Writer> make_writer(Format f, bool layout, std::ostream &out, Paper paper) {
    switch (f) {
        case Format::Text:
            if (layout) return std::make_unique<LayoutWriter>(out);
            return std::make_unique<TextWriter>(out);
        case Format::Html: return std::make_unique<HtmlWriter>(out);
        case Format::Rtf: return std::make_unique<RtfWriter>(out);
        case Format::Trace: return std::make_unique<TraceWriter>(out);
#ifdef DXWRITERS_HAVE_ZIP
        case Format::Docx: return std::make_unique<DocxWriter>(out, paper);
        case Format::Odt: return std::make_unique<OdtWriter>(out, paper);
#else
        case Format::Docx:
        case Format::Odt: break;
#endif
#ifdef DXWRITERS_HAVE_PDF
        case Format::Pdf: return std::make_unique<PdfWriter>(out, paper);
#else
        case Format::Pdf: break;
#endif
        case Format::Markdown:
            return std::make_unique<MarkdownWriter>(out, MarkdownFlavour::CommonMark);
        case Format::Gfm: return std::make_unique<MarkdownWriter>(out, MarkdownFlavour::Gfm);
        case Format::Pandoc: return std::make_unique<PandocWriter>(out);
    }
    (void)paper;
    return nullptr;
}

}  // namespace dxconv
