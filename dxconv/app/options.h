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
};

// Parses argv; on a usage error returns false with *error set.
bool parseOptions(int argc, char **argv, Options *opts, std::string *error);

extern const char kUsage[];

} // namespace dxconv

#endif
