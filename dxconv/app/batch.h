// Converting a list of files, several at a time: one module instance per
// document, documents spread over worker threads.  Each file goes through
// the host library's convert-one-file helper (writers/convert_job.h), or,
// for standard output, straight into it.
#pragma once

#include "host/module.h"
#include "host/output_file.h"
#include "host/report.h"
#include "writers/convert_job.h"

#include <functional>
#include <string>
#include <vector>

namespace dxconv {

struct Job {
    std::string input;            // "-" for standard input
    std::string output;           // "" for standard output
    dxhost::OutputTarget target;  // what stood at `output` when the batch was planned
    uint64_t size = 0;            // the input's size then (0 when not known yet)
    // The outputs of the other formats of --to A,B,C, written in the same
    // pass: beside `output`, each with its format's extension.
    std::vector<FormatTarget> more;
    // Every output's name: `output`, then those of `more`.
    std::vector<std::string> outputs() const {
        std::vector<std::string> all{output};
        for (const FormatTarget &m : more) all.push_back(m.target.path);
        return all;
    }
};

struct BatchSettings {
    ConvertSettings convert;
    unsigned jobs = 1;
    bool progress = false;  // a progress line on stderr
    // Told of each job as it finishes, on the worker threads (at the same
    // time for different jobs).  The entry's run and time are not set.
    std::function<void(const dxhost::ReportEntry &)> finished;
};

struct BatchResult {
    bool brokenPipe = false;  // standard output's reader went away
    double seconds = 0;
    uint64_t bytes = 0;  // document bytes passed
};

// Converts every job and reports each failure on stderr as
// "dxconv: FILE: reason", each damage as "dxconv: FILE: warning: what".
BatchResult run_batch(const dxhost::Module &module, const std::vector<Job> &jobs,
                      const BatchSettings &settings);

// "1.5 MiB"
std::string size_text(double bytes);

}  // namespace dxconv
