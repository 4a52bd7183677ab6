// How dxgrep prints: what goes before each line, colours, JSON.  One
// FilePrinter per file gathers that file's output, so that files searched
// side by side are printed whole, one after another.
#pragma once

#include "options.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dxgrep {

struct OutputStyle {
    bool withFilename = false;
    bool color = false;
    bool json = false;
    bool nul = false;
    Numbers numbers = Numbers::PageAndLine;
};

// Byte ranges of a line to colour (or, in JSON, the submatches).
using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

struct LineOut {
    uint32_t page = 1, line = 1;
    uint64_t paragraph = 1;
    std::string text;
    Spans spans;  // byte ranges of `text`
    // An answer of the index: its place in the ranking from 1 (0 for a
    // plain search) and its BM25 score (lower is better).
    uint64_t rank = 0;
    double score = 0;
};

struct SearchStats {
    uint64_t searches = 0, searchesWithMatch = 0, bytesSearched = 0, bytesPrinted = 0;
    uint64_t matchedLines = 0, matches = 0;
    uint64_t nanos = 0;
    void add(const SearchStats &s);
};

// The JSON fields of a path: "path":{"text":NAME}, NAME kept valid UTF-8
// (a byte that is not becomes U+FFFD), and, when the name is not UTF-8,
// "pathBytes" with its exact bytes in base64, as every host of the library
// writes a file name (host/json.h).
std::string json_path(const std::string &path);
// {"secs":S,"nanos":N,"human":"0.001234s"}
std::string json_elapsed(uint64_t nanos);
std::string json_stats(const SearchStats &s);

class FilePrinter {
  public:
    FilePrinter(const OutputStyle &style, const std::string &path, std::string *out)
        : style_(style), path_(path), out_(out) {}

    // The JSON begin and end objects come only for a file with something
    // to show (as they do in other grep-like tools).
    void begin() {}
    // A selected line (':' after its numbers) or a context line ('-').
    void line(const LineOut &l, bool selected);
    // Between groups of lines that do not follow each other.
    void group_separator();
    // -o: one match alone, at the line it starts on.
    void only(const LineOut &at, const std::string &match);
    // -l, -L: the file's name alone.
    void name();
    // -c.
    void count(uint64_t n);
    void end(const SearchStats &stats, const std::vector<std::string> &warnings);

  private:
    void prefix(uint32_t page, uint32_t line, char sep);
    void put_colored(const char *sgr, const std::string &s);
    void put_line_text(const std::string &text, const Spans &spans);
    void json_begin();

    const OutputStyle &style_;
    const std::string &path_;
    std::string *out_;
    bool begun_ = false;
};

}  // namespace dxgrep
