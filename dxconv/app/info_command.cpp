/*
 * Describes the named files one after another: info_of makes a record of each, which is printed as
 * a JSON line or a CSV row, and one bad record turns the exit status to 1.
 */
#include "app/info_command.h"

#include "writers/info_record.h"

#include "host/tree_walk.h"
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

int run_info(const dxhost::Module &module, const std::vector<std::string> &paths, bool csv) {
    int status = 0;
    if (csv) {
        const std::string header = info_csv_header() + "\r\n";
        std::fwrite(header.data(), 1, header.size(), stdout);
    }
    for (const std::string &path : paths) {
        const InfoRecord r = info_of(module, path);
        const std::string line = csv ? info_csv_row(r) + "\r\n" : info_json(r) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        // A bad file sets the status but does not stop the files after it.
        if (!r.ok()) status = 1;
        if (!r.error.empty())
            std::fprintf(stderr, "dxconv: %s: %s\n", dxhost::shown_name(path).c_str(),
                         r.error.c_str());
    }
    // Output is buffered, so a full disk may show only at this flush.
    return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace dxconv
