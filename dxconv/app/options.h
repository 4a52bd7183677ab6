// The command line of dxconv.
#pragma once

#include "writers/formats.h"

#include <optional>
#include <string>
#include <vector>

namespace dxconv {

struct Options {
    std::optional<Format> format;  // --to; else from -o's extension; else text
    // --to A,B,C: the formats after the first, written from the same
    // decoding pass into the output folder.
    std::vector<Format> moreFormats;
    bool layout = false;
    Paper paper = Paper::Letter;
    bool paperGiven = false;
    bool identify = false;
    bool force = false;   // convert files that fail identification too
    bool strict = false;  // a damage warning fails the file
    bool quiet = false;
    bool help = false;
    bool version = false;
    double maxAmplification = 0;  // 0: the host layer's default
    std::string output;           // -o: a file for one input, a directory for several, "-" stdout
    std::string modulePath;       // --module, else host/module_lookup.h
    unsigned jobs = 0;            // -j: 0 for one worker per core
    std::vector<std::string> inputs;  // "-" is standard input
    // Archives: metadata, trees, lists, resumable batches, the report.
    bool info = false;          // --info: JSON lines of what each file is
    bool csv = false;           // --csv: --info's records as comma-separated values
    bool recursive = false;     // -r: folders among the inputs are walked
    bool followLinks = false;   // --follow-links: and links to folders in them
    std::string filesFrom;      // --files-from: more inputs, from a list ("-": stdin)
    bool nulSeparated = false;  // -0: the list's names end in NUL bytes
    bool skipExisting = false;  // --skip-existing
    bool update = false;        // --update: skip outputs newer than their inputs
    std::string reportPath;     // --report: a JSON line per input
};

// Parses argv; on a usage error returns false with *error set.  Checks what
// the command line alone can tell (not what the file system holds).
bool parse_options(int argc, char **argv, Options *opts, std::string *error);

// The format to write: --to, else the one -o's extension names (one input
// to a file), else text.
Format chosen_format(const Options &opts, bool outputIsFile);

// Every format a run writes: the chosen one, then the others of --to.
std::vector<Format> all_chosen_formats(const Options &opts, bool outputIsFile);

extern const char kUsage[];

}  // namespace dxconv
