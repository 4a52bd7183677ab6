// The output formats: one table of what each is (its names, the extension
// of its files, its MIME type, text or binary, paged or not) that every
// host reads, and a writer for each.
#pragma once

#include "host/writer.h"
#include "writers/paper.h"

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace dxconv {

enum class Format { Text, Html, Rtf, Trace, Docx, Odt, Pdf, Markdown, Gfm, Pandoc };

// One row of the table.  A name or alias is matched in any case.
struct FormatFacts {
    Format format;
    const char *name;        // what --to takes
    const char *aliases[4];  // the other names (and extensions) that select it
    const char *extension;   // of its files, without the dot
    const char *mimeType;
    bool binary;        // false: UTF-8 (or ASCII) text
    bool paged;         // laid out on pages of a paper size
    bool built;         // this build has its writer (format_built)
    const char *needs;  // the Debian packages a build without it lacks
};

// Every format, in the table's order.
std::span<const FormatFacts> format_table();
const FormatFacts &facts_of(Format f);

// A format by its name or one of its aliases, in any case ("HTML", "htm",
// "txt", "jsonl").
std::optional<Format> format_named(const std::string &name);
// The format an output file name asks for by its extension (".html",
// ".HTM", ".txt", ...): a format's own extension first, then the other
// names, so ".json" is pandoc's document (the trace's files are ".jsonl");
// nullopt when the extension names none.
std::optional<Format> format_for_file_name(const std::string &name);
// The names accepted for --to, for messages: "text, html, rtf or trace".
std::string format_names();
// The file name extension of a format's output, without the dot.
const char *extension_of(Format f);
const char *mime_type_of(Format f);
bool is_binary(Format f);
bool is_paged(Format f);
// Every format in the table's order, and the name --to takes for it (for
// hosts that list the formats, such as the Python package).
std::vector<Format> all_formats();
const char *name_of(Format f);

// Whether this build has the format's writer: DOCX and ODT are built with
// the zip library, PDF with cairo and pango; the others always are.
bool format_built(Format f);
// For a format this build lacks, what to do about it: "PDF output was not
// built: install libcairo2-dev and libpango1.0-dev and rebuild".
std::string format_not_built_message(Format f);
// The names of the formats this build has, in the table's order, joined by
// `separator` ("text, html, rtf, trace, docx, odt, pdf").
std::string built_format_names(const char *separator = ", ");

// `layout` selects the column layout for text; the other formats ignore it.
// `paper` is the page of DOCX, ODT and PDF.  Null for a format this build
// lacks (format_built() is false).
std::unique_ptr<dxhost::Writer> make_writer(Format f, bool layout, std::ostream &out,
                                            Paper paper = Paper::Letter);

}  // namespace dxconv
