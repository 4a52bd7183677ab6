// Converting a list of files, several at a time: one module instance per
// document, documents spread over worker threads.
#pragma once

#include "app/output_file.h"
#include "host/document.h"
#include "host/module.h"
#include "writers/formats.h"

#include <string>
#include <vector>

namespace dxconv {

struct Job {
    std::string input;    // "-" for standard input
    std::string output;   // "" for standard output
    OutputTarget target;  // what stood at `output` when the batch was planned
    uint64_t size = 0;    // the input's size then (0 when not known yet)
};

// What a batch asks before each job and tells after it (resumable batches,
// the report).  Called on the worker threads, at the same time for
// different jobs.
class JobHooks {
  public:
    enum class Decision { Convert, Skip, Fail };
    virtual ~JobHooks() = default;
    // Before the job: convert it, skip it, or fail it (*reason says why).
    virtual Decision prepare(const Job &job, std::string *reason) = 0;
    // After it: `reason` is what made it fail, or why it was skipped;
    // `warnings` what the conversion found damaged.
    virtual void finished(const Job &job, Decision outcome, bool ok, const std::string &reason,
                          const std::vector<std::string> &warnings, double milliseconds) = 0;
};

struct BatchSettings {
    Format format = Format::Text;
    bool layout = false;
    Paper paper = Paper::Letter;
    bool force = false;   // convert what fails identification too
    bool strict = false;  // a warning fails the file (and its output is not kept)
    dxhost::DecodeLimits limits;
    unsigned jobs = 1;
    bool progress = false;  // a progress line on stderr
    bool summary = false;   // a summary line on stderr at the end
    JobHooks *hooks = nullptr;
};

struct BatchResult {
    size_t failed = 0;
    bool brokenPipe = false;  // standard output's reader went away
};

// Converts every job and reports each failure on stderr as
// "dxconv: FILE: reason", each damage as "dxconv: FILE: warning: what".
BatchResult run_batch(const dxhost::Module &module, const std::vector<Job> &jobs,
                      const BatchSettings &settings);

// "1.5 MiB"
std::string size_text(double bytes);

}  // namespace dxconv
