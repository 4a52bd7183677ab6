// The inputs of a run once lists are read and folders walked: --files-from
// adds the names of a list, -r replaces each folder by the files below it.
#pragma once

#include "app/batch.h"
#include "app/options.h"
#include "app/report.h"
#include "host/tree_walk.h"

#include <map>
#include <string>
#include <vector>

namespace dxconv {

struct ExpandedInputs {
    std::vector<std::string> inputs;  // in order: named ones, then the list's
    // For an input found in a walk: the folder below the walked root that it
    // lies in ("" for the root itself, else "sub/dir/"), where its output
    // goes below -o DIR.
    std::map<std::string, std::string> relativeDir;
    // Files met in a walk that are not DX documents, with the reason; they
    // are not inputs of a conversion.
    std::vector<std::pair<std::string, std::string>> notDx;
    // Folders that could not be read, link loops: reported, and the run fails.
    std::vector<dxhost::TreeProblem> problems;
};

// Fills *out from the options.  `keepNotDx`: a walk keeps every file it
// meets as an input (--info, --identify) instead of testing it.  False, with
// *error set, on a usage error (the list cannot be read, a folder given
// without -r).
bool expand_inputs(const Options &o, bool keepNotDx, ExpandedInputs *out, std::string *error);

// The folder part of an input's output name below -o DIR ("" when none).
std::string relative_dir_of(const ExpandedInputs &in, const std::string &input);

// Whether the report file is one of the inputs or of the outputs that exist
// (it would be written into, or renamed over); *error names both.
bool report_clashes(const Report &report, const std::string &reportPath,
                    const std::vector<Job> &jobs, std::string *error);

}  // namespace dxconv
