#include "app/info_command.h"

#include "host/doc_stats.h"
#include "host/document.h"
#include "host/identify.h"
#include "host/json.h"
#include "host/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace dxconv {

namespace {

std::string not_dx(dxhost::Json &line, const std::string &reason) {
    line.field("dx", false).field("reason", reason).close();
    return line.text();
}

}  // namespace

std::string info_line(const dxhost::Module &module, const std::string &path, bool *ok,
                      std::string *error) {
    *ok = false;
    error->clear();
    dxhost::Json line;
    line.open().path_field("path", path);
    struct stat st;
    const bool known = stat(path.c_str(), &st) == 0;
    line.key("size");
    if (known)
        line.integer(st.st_size);
    else
        line.null();
    // A FIFO or a device is judged by its first bytes, as --identify judges
    // it, and taken in whole only when they are a DX document's.
    std::string why;
    dxhost::FdFile *file = dxhost::FdFile::open(path, &why, dxhost::first_look_is_dx);
    if (!file) {
        const std::string kNotDx = "not a DX document (";
        if (why.compare(0, kNotDx.size(), kNotDx) == 0)
            return not_dx(line, why.substr(kNotDx.size(), why.size() - kNotDx.size() - 1));
        *error = why;
        return not_dx(line, why);
    }
    uint8_t head[dxhost::kIdentifyBytes];
    const dxhost::Identity id = dxhost::identify(head, file->peek(0, head, sizeof head));
    if (!id.dx) {
        dxhost::FdFile::close(file);
        return not_dx(line, id.reason);
    }

    line.field("dx", true).field("generation", id.generation).field("formatName", id.formatName);
    dxhost::Document doc(module);
    dxhost::StatsWriter stats;
    if (!doc.open(file, path) || !doc.decode(stats)) {
        *error = doc.error();
        line.field("error", doc.error()).close();
        return line.text();
    }
    dxhost::DocStats figures = stats.stats();
    figures.warnings = doc.warnings();
    line.key("stats").raw(dxhost::stats_json(figures)).close();
    *ok = true;
    return line.text();
}

int run_info(const dxhost::Module &module, const std::vector<std::string> &paths) {
    int status = 0;
    for (const std::string &path : paths) {
        bool ok = false;
        std::string error;
        const std::string line = info_line(module, path, &ok, &error) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        if (!ok) status = 1;
        if (!error.empty())
            std::fprintf(stderr, "dxconv: %s: %s\n", dxhost::shown_name(path).c_str(),
                         error.c_str());
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace dxconv
