/*
 * Keeps what is known about each output format in one constant table and answers questions about
 * names, extensions and build support by scanning it from the top. Since the first matching row
 * wins, the order of the rows decides ties as well as the order of listings. The two build macros
 * steer the includes, the table's built column and the cases of make_writer() alike, so
 * format_built() and the factory agree. A new format needs both a row and a case in that switch.
 */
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
// Copies the macro into a constant because the table's initializer can't hold preprocessor
// branches inside a row as neatly; the DOCX and ODT rows both take it.
constexpr bool kHaveZip = true;
#else
constexpr bool kHaveZip = false;
#endif
#ifdef DXWRITERS_HAVE_PDF
constexpr bool kHavePdf = true;
#else
constexpr bool kHavePdf = false;
#endif

// clang-format off
constexpr FormatFacts kFormats[] = {
    // format        name     aliases             extension MIME type                             binary paged built     needs
    {Format::Text,  "text",  {"txt", "plain"},   "txt",   "text/plain; charset=utf-8",            false, false, true,     ""},
    {Format::Html,  "html",  {"htm", "xhtml"},   "html",  "text/html; charset=utf-8",             false, false, true,     ""},
    {Format::Rtf,   "rtf",   {},                 "rtf",   "application/rtf",                      false, false, true,     ""},
    {Format::Trace, "trace", {"jsonl", "json"},  "jsonl", "application/x-ndjson",                 false, false, true,     ""},  // JSON lines
    {Format::Docx,  "docx",  {},                 "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document",                   true,  true,  kHaveZip, "libzip-dev"},
    {Format::Odt,   "odt",   {},                 "odt",   "application/vnd.oasis.opendocument.text", true, true, kHaveZip, "libzip-dev"},
    {Format::Pdf,   "pdf",   {},                 "pdf",   "application/pdf",                      true,  true,  kHavePdf, "libcairo2-dev and libpango1.0-dev"},
    {Format::Markdown, "markdown", {"md", "commonmark"}, "md", "text/markdown; charset=utf-8",  false, false, true,     ""},
    {Format::Gfm,   "gfm",   {"markdown-gfm"},   "md",    "text/markdown; charset=utf-8",         false, false, true,     ""},
    {Format::Pandoc, "pandoc", {"pandoc-json"},  "json",  "application/json",                     false, false, true,     ""},
};
// clang-format on

const FormatFacts *row_of(Format f) {
    for (const FormatFacts &r : kFormats)
        if (r.format == f) return &r;
    return nullptr;
}

// The null test is needed because alias arrays have four slots and the unused ones are null
// pointers, which strcasecmp() must not be given.
bool same_name(const char *a, const std::string &b) { return a && strcasecmp(a, b.c_str()) == 0; }

}  // namespace

// The span views the static table without copying it, so it stays valid for the life of the
// program.
std::span<const FormatFacts> format_table() { return kFormats; }

// Returns a reference without a failure value, so a value outside the table would get the text
// row. name_of() and format_built() go to row_of() themselves and report such a value as an empty
// name or false.
const FormatFacts &facts_of(Format f) {
    const FormatFacts *r = row_of(f);
    return r ? *r : kFormats[0];  // every Format has its row
}

std::optional<Format> format_named(const std::string &name) {
    for (const FormatFacts &r : kFormats) {
        if (same_name(r.name, name)) return r.format;
        for (const char *alias : r.aliases)
            if (same_name(alias, name)) return r.format;
    }
    return std::nullopt;
}

// Tries the extension column over the whole table before any alias. For "out.json" the first pass
// finds pandoc's row, although the trace row comes earlier and has "json" as an alias. For
// "out.md" both Markdown and Gfm match, and Markdown wins by its place in the table.
std::optional<Format> format_for_file_name(const std::string &name) {
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    // The dot must belong to the last path component and must not start it: "a.b/c" fails as its
    // dot precedes the slash, and "dir/.html" fails with the slash at 3 and the dot at 4.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return std::nullopt;  // no extension (a leading dot starts a hidden name)
    const std::string extension = name.substr(dot + 1);
    for (const FormatFacts &r : kFormats)
        if (same_name(r.extension, extension)) return r.format;
    return format_named(extension);
}

std::string format_names() {
    std::string out;
    const size_t n = sizeof kFormats / sizeof kFormats[0];
    for (size_t i = 0; i < n; ++i) {
        // Nothing precedes the first name, and the last gets " or ": with ten rows, i = 9 gives
        // "gfm or pandoc".
        if (i) out += i + 1 == n ? " or " : ", ";
        out += kFormats[i].name;
    }
    return out;
}

const char *extension_of(Format f) { return facts_of(f).extension; }
const char *mime_type_of(Format f) { return facts_of(f).mimeType; }
bool is_binary(Format f) { return facts_of(f).binary; }
bool is_paged(Format f) { return facts_of(f).paged; }

std::vector<Format> all_formats() {
    std::vector<Format> out;
    for (const FormatFacts &r : kFormats) out.push_back(r.format);
    return out;
}

const char *name_of(Format f) {
    const FormatFacts *r = row_of(f);
    return r ? r->name : "";
}

bool format_built(Format f) {
    const FormatFacts *r = row_of(f);
    return r && r->built;
}

std::string format_not_built_message(Format f) {
    const FormatFacts *r = row_of(f);
    if (!r) return "unknown format";
    std::string shown = r->name;
    // The cast to unsigned char keeps the argument in the range toupper() accepts, as a plain char
    // may be negative.
    for (char &c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return shown + " output was not built: install " + r->needs + " and rebuild";
}

std::string built_format_names(const char *separator) {
    std::string out;
    for (const FormatFacts &r : kFormats) {
        if (!r.built) continue;
        // An empty result means no name has been added yet. Testing the index instead would put a
        // separator in front when the first rows are skipped as not built.
        if (!out.empty()) out += separator;
        out += r.name;
    }
    return out;
}

// The switch has no default, so a compiler can warn about a Format without a case. When neither
// optional library is built in, no case uses paper, and the cast to void after the switch keeps
// that quiet.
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
    // Reached through the cases that break because their library is absent, so a caller must check
    // format_built() or test the pointer before using it.
    return nullptr;
}

}  // namespace dxconv
