// dxgrep's command line.
#pragma once

#include "pattern.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dxgrep {

enum class Color { Auto, Always, Never };
enum class Numbers { PageAndLine, Page, None };

struct Options {
    std::vector<PatternSource> patterns;
    PatternOptions match;
    bool invert = false;             // -v
    bool filesWithMatches = false;   // -l
    bool filesWithout = false;       // -L
    bool count = false;              // -c
    int64_t maxCount = -1;           // -m: selected lines per file; -1 no limit
    uint32_t after = 0, before = 0;  // -A, -B (-C sets both)
    bool onlyMatching = false;       // -o
    bool nul = false;                // -0
    int withFilename = -1;           // -H 1, -h 0, -1 by the operands
    unsigned threads = 0;            // -j; 0 one per core
    bool quiet = false;              // -q
    bool json = false;               // --json
    Numbers numbers = Numbers::PageAndLine;
    Color color = Color::Auto;
    bool verbose = false;
    bool followLinks = false;
    std::string modulePath;
    std::string indexDb;  // --index DB: build or update the index
    std::string inDb;     // --in DB: answer QUERY from it
    std::string query;    // the FTS query of --in
    // The bulk job's parts (index_shard.h): --shard SHARD FILE..., and with
    // --index, --to-read and --shards DIR.
    std::string shardPath;
    bool toRead = false;
    std::string shardsDir;
    std::vector<std::string> paths;
    bool help = false, version = false;
};

extern const char kUsage[];

// False with *error set on a usage error.
bool parse_options(int argc, char **argv, Options *o, std::string *error);

}  // namespace dxgrep
