/*
 * Decides for each job of a batch whether it needs converting, and writes its report entry
 * afterwards. prepare applies the skip rules through output_is_done and makes missing folders;
 * finished turns the outcome into a status, sizes and hashes. Both run on worker threads, so the
 * skip count and the report failure flag are atomics.
 */
#include "app/archive_jobs.h"

#include "app/plan.h"
#include "host/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace dxconv {

namespace {

constexpr const char kNotDx[] = "not a DX document";

// Seconds decide unless they are equal, then nanoseconds do: 10 s + 5 ns is newer than 10 s + 4
// ns, and equal times are not newer.
bool newer(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Answers 0 when the path cannot be examined, so a size of 0 does not prove an empty file.
uint64_t size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Skip is tested first because a skipped job arrives with `ok` true and would otherwise count as
// converted. A failure is told apart by how its reason begins: "not a DX document: x" gives NotDx.
// Rewording that message elsewhere would turn those entries into Failed. The -1 leaves the
// terminating zero out of the comparison.
ReportStatus status_of(JobHooks::Decision outcome, bool ok, const std::string &reason) {
    if (outcome == JobHooks::Decision::Skip) return ReportStatus::Skipped;
    if (ok) return ReportStatus::Converted;
    return reason.compare(0, sizeof kNotDx - 1, kNotDx) == 0 ? ReportStatus::NotDx
                                                             : ReportStatus::Failed;
}

}  // namespace

// With both rules on, skipExisting wins and the times are not looked at.
bool output_is_done(const Job &job, bool skipExisting, bool update, std::string *reason) {
    if (job.output.empty() || job.output == "-" || (!skipExisting && !update)) return false;
    struct stat out;
    if (stat(job.output.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
        return false;  // absent (or a device, a FIFO: written every time)
    if (skipExisting) {
        *reason = "the output exists";
        return true;
    }
    struct stat in;
    if (stat(job.input.c_str(), &in) != 0)
        return false;  // the conversion will say what is wrong with it
    // The output must be strictly newer; one with the same time as its input is converted again.
    if (newer(out.st_mtim, in.st_mtim)) {
        *reason = "the output is newer than the input";
        return true;
    }
    return false;
}

bool make_parents(const std::string &path, std::string *error) {
    const std::string dir = dxhost::directory_of(path);
    if (make_directories(dir)) return true;
    *error = "cannot create the folder " + dir + ": " + std::strerror(errno);
    return false;
}

// The skip test comes first, so a skipped job creates no folders. The same `reason` carries either
// why the job is skipped or why its folders could not be made.
JobHooks::Decision ArchiveJobs::prepare(const Job &job, std::string *reason) {
    if (output_is_done(job, settings_.skipExisting, settings_.update, reason)) {
        skipped_.fetch_add(1);
        return Decision::Skip;
    }
    if (settings_.makeFolders && !job.output.empty() && !make_parents(job.output, reason))
        return Decision::Fail;
    return Decision::Convert;
}

void ArchiveJobs::finished(const Job &job, Decision outcome, bool ok, const std::string &reason,
                           const std::vector<std::string> &warnings, double milliseconds) {
    if (!settings_.report) return;
    ReportEntry e;
    e.input = job.input;
    e.status = status_of(outcome, ok, reason);
    // The output a failed job would have had was not made.
    const bool made = e.status == ReportStatus::Converted || e.status == ReportStatus::Skipped;
    // Standard output has no file to name, so its entry gets an empty output, which also keeps it
    // from being hashed below.
    e.output = job.output == "-" || !made ? "" : job.output;
    e.reason = reason;
    e.warnings = warnings;
    e.bytes = size_of(job.input);
    e.milliseconds = milliseconds;
    std::string why;
    // Fixity: what was read, and what was written.  A skipped job read
    // nothing and wrote nothing in this run; the run that made its output
    // recorded both.
    if (outcome != Decision::Skip) {
        // Standard input has been consumed by now and cannot be read a second time for a hash.
        if (job.input != "-") sha256_file(job.input, &e.inputSha256, &why);
        if (ok && !e.output.empty()) sha256_file(e.output, &e.outputSha256, &why);
    }
    // The flag stays set once one entry fails, and later entries are still tried.
    if (!settings_.report->add(e)) reportFailed_.store(true);
}

void report_not_dx(Report &report, const std::string &input, const std::string &reason) {
    ReportEntry e;
    e.input = input;
    e.status = ReportStatus::NotDx;
    e.reason = reason;
    e.bytes = size_of(input);
    std::string why;
    sha256_file(input, &e.inputSha256, &why);
    report.add(e);
}

}  // namespace dxconv
