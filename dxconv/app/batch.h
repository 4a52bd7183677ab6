// Converting a list of files, several at a time: one module instance per
// document, documents spread over worker threads.
#ifndef DXCONV_APP_BATCH_H
#define DXCONV_APP_BATCH_H

#include "host/module.h"
#include "writers/formats.h"

#include <string>
#include <vector>

namespace dxconv {

struct Job {
    std::string input;
    std::string output; // "" for standard output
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
    // After it: `reason` is what made it fail, or why it was skipped.
    virtual void finished(const Job &job, Decision outcome, bool ok, const std::string &reason,
                          double milliseconds) = 0;
};

struct BatchSettings {
    Format format = Format::Text;
    bool layout = false;
    Paper paper = Paper::Letter;
    unsigned jobs = 1;
    bool progress = false; // a progress line on stderr
    bool summary = false;  // a summary line on stderr at the end
    JobHooks *hooks = nullptr;
};

// Converts every job and reports each failure on stderr as
// "dxconv: FILE: reason".  Returns the number of jobs that failed.
size_t runBatch(const dxhost::Module &module, const std::vector<Job> &jobs,
                const BatchSettings &settings);

} // namespace dxconv

#endif
