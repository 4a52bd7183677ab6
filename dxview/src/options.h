// The command line of dxview.
#pragma once

#include <string>
#include <vector>

namespace dxview {

struct Options {
    std::string root = ".";
    bool rootGiven = false;
    int port = 8437;
    std::string bind = "127.0.0.1";
    // Host names the server answers to beside the loopback names and the
    // bound address (--allow-host, lower case).
    std::vector<std::string> allowHosts;
    bool open = false;
    std::string module;
    size_t cacheMb = 128;
    size_t maxDocuments = 32;
    size_t indexDistance = 16 * 1024;
    size_t indexCheckpoints = 65536;
    // The library's search: an index file (dxgrep --index), and whether
    // the server builds it (in the cache folder when no file is named).
    std::string libraryIndex;
    bool buildIndex = false;
    unsigned indexIdleSeconds = 10;
    std::vector<std::string> files;
    bool help = false, version = false;
};

// False with *error set on a usage error.
bool parse_options(int argc, char **argv, Options *o, std::string *error);
const char *usage_text();

}  // namespace dxview
