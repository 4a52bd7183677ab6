// The batch report (--report FILE), written the same by every host: one
// JSON object a line for each input as it finishes, so that a batch that
// stops leaves a record of everything it finished, and a summary line when
// a run ends.  Every line carries the run's id and the time it was written.
// Each line goes to the file whole, in one write(2) on a file opened for
// appending; lines of a batch that is resumed with the same report follow
// those of the run before.
#pragma once

#include "host/utc_time.h"
#include "host/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dxhost {

enum class ReportStatus { Converted, Skipped, Failed, NotDx };

// The status's name in the report: "converted", "skipped", "failed", "not-dx".
const char *status_name(ReportStatus s);

struct ReportEntry {
    std::string run;   // the run's id (new_run_id)
    std::string time;  // when the line was made (utc_time_now)
    std::string input;
    std::string output;  // "" for none (standard output, or no output made)
    ReportStatus status = ReportStatus::Converted;
    std::string reason;  // why skipped, failed or not DX; "" when converted
    std::vector<std::string> warnings;
    uint64_t bytes = 0;        // the input's size
    double milliseconds = 0;   // the conversion's wall time
    std::string inputSha256;   // hex; "" when not read (written as null)
    std::string outputSha256;  // hex; "" when there is no output file
};

// {"run":...,"time":...,"input":...,"output":...,"status":"converted",
//  "reason":null,"warnings":[],"bytes":N,"milliseconds":N,
//  "inputSha256":"...","outputSha256":"..."} with a line end; a name that is
// not valid UTF-8 has its exact bytes beside it ("inputBytes",
// "outputBytes", base64).
std::string report_line(const ReportEntry &e);

// What a run did, for its summary line.  The first four count every input
// once; `damaged` counts the inputs whose conversion found damage (converted
// with warnings, or failed for it by --strict).
struct RunCounts {
    uint64_t converted = 0;
    uint64_t skipped = 0;
    uint64_t notDx = 0;
    uint64_t failed = 0;
    uint64_t damaged = 0;
    void add(const ReportEntry &e);
    uint64_t inputs() const { return converted + skipped + notDx + failed; }
};

// {"run":...,"time":...,"summary":{"inputs":N,"converted":N,"skipped":N,
//  "notDx":N,"damaged":N,"failed":N},"milliseconds":N} with a line end.
std::string summary_line(const std::string &run, const std::string &time, const RunCounts &c,
                         double milliseconds);

// Whether this build has SHA-256 (OpenSSL's libcrypto).  A build without it
// writes the hash fields as null, and every report line then carries
// "hashes" with kHashesNotBuilt, so that a null reads right.
bool sha256_built();
inline constexpr const char *kHashesNotBuilt =
    "not built: this dxconv was built without libssl-dev, so inputSha256 and outputSha256 are "
    "null";

// A new run id: the UTC time of the start and a random part,
// "20270103T071502Z-3f9a0c1d".
std::string new_run_id();

// The hashes a report recorded for each output it says was written
// (converted, or skipped with hashes), by output path: what a skipped
// output carries in a later run.  The latest line wins.  An unreadable or
// absent report gives none.
struct RecordedHashes {
    std::string inputSha256;
    std::string outputSha256;
};
std::map<std::string, RecordedHashes> recorded_hashes(const std::string &reportPath);

// The SHA-256 of a file's content, in lower-case hex.  False, with *error
// set, when it cannot be read.  Does not block on a FIFO or a device: only
// a regular file is read.
bool sha256_file(const std::string &path, std::string *hex, std::string *error);

class Report {
  public:
    Report() = default;
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // Opens (creates) `path` for appending.  False, with *error set, when it
    // cannot.
    bool open(const std::string &path, std::string *error);
    bool is_open() const { return fd_.valid(); }
    // The report file's identity, to keep it apart from inputs and outputs.
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }

    // Writes the entry's line; safe from several threads.  False when the
    // write failed (the error is kept for error()).
    bool add(const ReportEntry &e);
    // Writes a line made elsewhere (the summary); the same rules.
    bool add_line(const std::string &line);
    const std::string &error() const { return error_; }

  private:
    UniqueFd fd_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::mutex lock_;
    std::string path_;
    std::string error_;
};

// One run's record: stamps each entry with the run's id and the time,
// counts it, writes it to the report when there is one, and ends with the
// summary line.  Safe from several threads.
class RunLog {
  public:
    explicit RunLog(Report *report) : report_(report), run_(new_run_id()) {}

    // False when the report could not be written (Report::error says why).
    bool add(ReportEntry e);
    // The summary line (when there is a report); false when it could not be
    // written.
    bool finish(double milliseconds);
    RunCounts counts() const;
    const std::string &run() const { return run_; }

  private:
    Report *report_;
    std::string run_;
    mutable std::mutex lock_;
    RunCounts counts_;
};

}  // namespace dxhost
