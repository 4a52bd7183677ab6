// One file searched: the document decoded into its paragraphs, the
// patterns matched in each paragraph's text, and the lines those matches
// lie on (or, with -v, the lines none does) handed to the file's printer
// with their context.
#pragma once

#include "output_style.h"
#include "paragraph_lines.h"
#include "pattern.h"

#include "host/module.h"

#include <atomic>
#include <string>
#include <vector>

namespace dxgrep {

struct SearchSettings {
    const Matcher *matcher = nullptr;
    OutputStyle style;
    bool invert = false;
    bool onlyMatching = false;
    bool count = false;
    bool filesWithMatches = false;
    bool filesWithout = false;
    bool quiet = false;
    bool verbose = false;
    int64_t maxCount = -1;
    uint32_t after = 0, before = 0;
    // Set once -q has its answer: every search stops.
    std::atomic<bool> *done = nullptr;
};

struct FileResult {
    std::string out;        // what goes to standard output, whole
    std::string messages;   // what goes to standard error
    bool selected = false;  // a line was selected (or, with -L, the file listed)
    bool failed = false;    // an error: exit status 2
    SearchStats stats;
};

// What each line of a paragraph shows of its matches.
struct LineHits {
    bool touched = false;  // a match lies on it
    // Column ranges [first, last] of the matched characters on it.
    std::vector<std::pair<uint32_t, uint32_t>> columns;
};
// The lines of `p` that each of `matches` lies on.  A match of spaces or
// tabs alone lies on the line of the character after it; an empty match
// on the line of the character it stands before.
std::vector<LineHits> hits_by_line(const Paragraph &p, const std::vector<Match> &matches);
// The line a position of the text is shown on (by the same rule).
size_t line_of(const Paragraph &p, size_t at);

// Searches the file at `path` ("-" for standard input), shown as `shown`.
// Files that are not DX documents give an empty result (a message with
// verbose).
FileResult search_file(const dxhost::Module &module, const std::string &path,
                       const std::string &shown, const SearchSettings &settings);

}  // namespace dxgrep
