// The command line of dxconv.
#ifndef DXCONV_APP_OPTIONS_H
#define DXCONV_APP_OPTIONS_H

#include "writers/formats.h"

#include <string>
#include <vector>

namespace dxconv {

struct Options {
    Format format = Format::Text;
    bool layout = false;
    Paper paper = Paper::Letter;
    bool paperGiven = false;
    bool identify = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string output;     // -o: a file for one input, a directory for several
    std::string modulePath; // --module, else DXCONV_MODULE, else the search
    unsigned jobs = 0;      // -j: 0 for one worker per core
    std::vector<std::string> inputs;
    // Archives: metadata, trees, lists, resumable batches, the report.
    bool info = false;          // --info: JSON lines of what each file is
    bool recursive = false;     // -r: folders among the inputs are walked
    bool followLinks = false;   // --follow-links: and links to folders in them
    std::string filesFrom;      // --files-from: more inputs, from a list ("-": stdin)
    bool nulSeparated = false;  // -0: the list's names end in NUL bytes
    bool skipExisting = false;  // --skip-existing
    bool update = false;        // --update: skip outputs newer than their inputs
    std::string reportPath;     // --report: a JSON line per input
};

// Parses argv; on a usage error returns false with *error set.
bool parseOptions(int argc, char **argv, Options *opts, std::string *error);

extern const char kUsage[];

} // namespace dxconv

#endif
