// From the command line to a list of jobs: what each input is converted to,
// checked before any work is done.  No output may be one of the inputs
// (the same device and inode, after following links), standard output
// included; output directories are created with their parents.
#pragma once

#include "app/archive_inputs.h"
#include "app/batch.h"
#include "app/options.h"

#include <string>
#include <vector>

namespace dxconv {

struct PlanError {
    std::string message;  // empty: no error
    bool usage = true;    // say how to get help
};

// `expanded`: the inputs of lists and walks (opts.inputs holds them), whose
// outputs go below -o DIR in the folders they were found in.  With -r or
// --files-from the output is a folder, whatever the number of inputs.
PlanError plan_jobs(const Options &opts, const ExpandedInputs &expanded, std::vector<Job> *jobs);

// "dir/letter.dx" -> "letter.<ext>"; standard input is "stdin.<ext>".
std::string output_name(const std::string &input, Format f);

// Creates `dir` and its missing parents (like mkdir -p); false with errno
// set when it cannot.
bool make_directories(const std::string &dir);

}  // namespace dxconv
