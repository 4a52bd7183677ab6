#include "writers/formats.h"

#include "writers/docx_writer.h"
#include "writers/html_writer.h"
#include "writers/layout_writer.h"
#include "writers/odt_writer.h"
#include "writers/pdf_writer.h"
#include "writers/rtf_writer.h"
#include "writers/text_writer.h"
#include "writers/trace_writer.h"

#include <strings.h>

namespace dxconv {

namespace {

// clang-format off
constexpr FormatFacts kFormats[] = {
    // format        name     aliases             extension MIME type                             binary paged
    {Format::Text,  "text",  {"txt", "plain"},   "txt",   "text/plain; charset=utf-8",            false, false},
    {Format::Html,  "html",  {"htm", "xhtml"},   "html",  "text/html; charset=utf-8",             false, false},
    {Format::Rtf,   "rtf",   {},                 "rtf",   "application/rtf",                      false, false},
    {Format::Trace, "trace", {"jsonl", "json"},  "jsonl", "application/x-ndjson",                 false, false},  // JSON lines
    {Format::Docx,  "docx",  {},                 "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document",                   true,  true},
    {Format::Odt,   "odt",   {},                 "odt",   "application/vnd.oasis.opendocument.text", true, true},
    {Format::Pdf,   "pdf",   {},                 "pdf",   "application/pdf",                      true,  true},
};
// clang-format on

bool same_name(const char *a, const std::string &b) { return a && strcasecmp(a, b.c_str()) == 0; }

}  // namespace

std::span<const FormatFacts> format_table() { return kFormats; }

const FormatFacts &facts_of(Format f) {
    for (const FormatFacts &r : kFormats)
        if (r.format == f) return r;
    return kFormats[0];  // every Format has its row
}

std::optional<Format> format_named(const std::string &name) {
    for (const FormatFacts &r : kFormats) {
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
    return format_named(name.substr(dot + 1));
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

const char *extension_of(Format f) { return facts_of(f).extension; }
const char *mime_type_of(Format f) { return facts_of(f).mimeType; }
bool is_binary(Format f) { return facts_of(f).binary; }
bool is_paged(Format f) { return facts_of(f).paged; }

std::vector<Format> all_formats() {
    std::vector<Format> out;
    for (const FormatFacts &r : kFormats) out.push_back(r.format);
    return out;
}

const char *name_of(Format f) { return facts_of(f).name; }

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
    }
    return nullptr;
}

}  // namespace dxconv
