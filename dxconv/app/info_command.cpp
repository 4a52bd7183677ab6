#include "app/info_command.h"

#include "host/tree_walk.h"
#include "host/doc_stats.h"
#include "host/document.h"
#include "host/identify.h"
#include "host/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace dxconv {

namespace {

std::string not_dx(std::string line, const std::string &reason) {
    line += ",\"dx\":false,\"reason\":";
    dxhost::append_json_string(line, reason);
    return line + "}";
}

}  // namespace

std::string info_line(const dxhost::Module &module, const std::string &path, bool *ok,
                      std::string *error) {
    *ok = false;
    error->clear();
    std::string line = "{\"path\":";
    dxhost::append_json_string(line, path);
    struct stat st;
    const bool known = stat(path.c_str(), &st) == 0;
    line += ",\"size\":" + (known ? std::to_string(st.st_size) : std::string("null"));
    // A FIFO or a device is no archived document, and reading it could wait
    // for ever.
    if (known && !S_ISDIR(st.st_mode) && !dxhost::not_regular_kind(st.st_mode).empty())
        return not_dx(line, dxhost::not_regular_kind(st.st_mode));

    const dxhost::Identity id = dxhost::identify_file(path);
    if (!id.dx) {
        if (id.osError) *error = id.reason;
        return not_dx(line, id.reason);
    }

    line += ",\"dx\":true,\"generation\":";
    dxhost::append_json_string(line, id.generation);
    line += ",\"formatName\":";
    dxhost::append_json_string(line, id.formatName);
    dxhost::Document doc(module);
    dxhost::StatsWriter stats;
    if (!doc.open(path) || !doc.decode(stats)) {
        *error = doc.error();
        line += ",\"error\":";
        dxhost::append_json_string(line, doc.error());
        return line + "}";
    }
    dxhost::DocStats figures = stats.stats();
    figures.warnings = doc.warnings();
    line += ",\"stats\":" + dxhost::stats_json(figures) + "}";
    *ok = true;
    return line;
}

int run_info(const dxhost::Module &module, const std::vector<std::string> &paths) {
    int status = 0;
    for (const std::string &path : paths) {
        bool ok = false;
        std::string error;
        const std::string line = info_line(module, path, &ok, &error) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        if (!ok) status = 1;
        if (!error.empty()) std::fprintf(stderr, "dxconv: %s: %s\n", path.c_str(), error.c_str());
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace dxconv
