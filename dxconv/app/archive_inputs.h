// The inputs of a run once lists are read and folders walked: --files-from
// adds the names of a list, -r replaces each folder by the files below it.
#pragma once

#include "app/batch.h"
#include "app/options.h"
#include "host/archive_plan.h"
#include "host/report.h"
#include "host/tree_walk.h"

#include <string>
#include <vector>

namespace dxconv {

// For --identify and --info: every file named, listed or met in a walk, in
// order, and the folders that could not be read (reported; the run fails).
struct ListedInputs {
    std::vector<std::string> inputs;
    std::vector<dxhost::TreeProblem> problems;
};
// False, with *error set, on a usage error (the list cannot be read).
bool list_inputs(const Options &o, ListedInputs *out, std::string *error);

// For a conversion: what the host library's plan (host/archive_plan.h)
// decides for each input, with outputs in `extension`.  False, with *error
// set, on a usage error.
// `outputFolder`: where the outputs go when it is a folder ("" otherwise).
bool plan_inputs(const Options &o, const std::string &extension, const std::string &outputFolder,
                 std::vector<dxhost::PlannedFile> *out, std::string *error);

// Whether the report file is one of the inputs or of the outputs that exist
// (it would be written into, or renamed over); *error names both.
bool report_clashes(const dxhost::Report &report, const std::string &reportPath,
                    const std::vector<Job> &jobs, std::string *error);

}  // namespace dxconv
