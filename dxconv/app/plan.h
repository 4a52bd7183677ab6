// From the plan of the inputs to a list of jobs: where each output goes,
// checked before anything is read or written.  No output may be one of the
// inputs (the same device and inode, after following links), standard
// output included; output directories are created with their parents.
#pragma once

#include "app/batch.h"
#include "app/options.h"
#include "host/archive_plan.h"

#include <string>
#include <vector>

namespace dxconv {

struct PlanError {
    std::string message;  // empty: no error
    bool usage = true;    // say how to get help
};

// Whether the output is a folder tree (-r, --files-from).
bool is_tree(const Options &opts);

// Whether the run writes one output file named by -o (not a folder, not
// standard output).
bool output_is_one_file(const Options &opts);

// The output folder of a run that writes into one ("" otherwise), without
// trailing slashes.
std::string output_folder(const Options &opts);

// `planned`: what the plan decided for each input; only those to convert
// become jobs, their outputs below -o DIR (or the one -o FILE, or standard
// output).  With -r or --files-from the output is a folder, whatever the
// number of inputs.
PlanError plan_jobs(const Options &opts, const std::vector<dxhost::PlannedFile> &planned,
                    std::vector<Job> *jobs);

}  // namespace dxconv
