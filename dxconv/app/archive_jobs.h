// Resumable batches and the report, around each job of a batch: skip rules
// (--skip-existing, --update), the folders of a mirrored tree, and a report
// line for every input as it finishes.
#pragma once

#include "app/batch.h"
#include "app/report.h"

#include <atomic>
#include <string>

namespace dxconv {

struct ArchiveSettings {
    bool skipExisting = false;  // skip a job whose output exists
    bool update = false;        // skip a job whose output is newer than its input
    bool makeFolders = false;   // create each output's folders (a mirrored tree)
    Report *report = nullptr;   // a line per input, when set
};

// Whether a job's output is already done by the skip rules; *reason says
// why when it is.  Standard output is never done.
bool output_is_done(const Job &job, bool skipExisting, bool update, std::string *reason);

// Creates the folders above `path` (like mkdir -p); false with *error set
// when one cannot be made.
bool make_parents(const std::string &path, std::string *error);

class ArchiveJobs : public JobHooks {
  public:
    explicit ArchiveJobs(const ArchiveSettings &s) : settings_(s) {}

    Decision prepare(const Job &job, std::string *reason) override;
    void finished(const Job &job, Decision outcome, bool ok, const std::string &reason,
                  const std::vector<std::string> &warnings, double milliseconds) override;

    size_t skipped() const { return skipped_.load(); }
    bool report_failed() const { return reportFailed_.load(); }

  private:
    ArchiveSettings settings_;
    std::atomic<size_t> skipped_{0};
    std::atomic<bool> reportFailed_{false};
};

// A report line for an input that was not converted because it is not a DX
// document (met in a tree walk); its fixity is recorded all the same.
void report_not_dx(Report &report, const std::string &input, const std::string &reason);

}  // namespace dxconv
