// The batch report (--report FILE): one JSON object a line for each input
// as it finishes, so that a batch that stops leaves a record of everything
// it finished.  Each line goes to the file whole, in one write(2) on a file
// opened for appending; lines of a batch that is resumed with the same
// report follow those of the run before.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dxconv {

enum class ReportStatus { Converted, Skipped, Failed, NotDx };

struct ReportEntry {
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

// {"input":...,"output":...,"status":"converted","reason":null,"warnings":[],
//  "bytes":N,"milliseconds":N,"inputSha256":"...","outputSha256":"..."}
// with a line end.
std::string report_line(const ReportEntry &e);

// Whether this dxconv was built with SHA-256 (OpenSSL's libcrypto).  A
// build without it writes the hash fields as null, and every report line
// then carries "hashes" with kHashesNotBuilt, so that a null reads right.
bool sha256_built();
inline constexpr const char *kHashesNotBuilt =
    "not built: this dxconv was built without libssl-dev, so inputSha256 and outputSha256 are "
    "null";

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
    bool is_open() const { return fd_ >= 0; }
    // The report file's identity, to keep it apart from inputs and outputs.
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }

    // Writes the entry's line; safe from several threads.  False when the
    // write failed (the error is kept for error()).
    bool add(const ReportEntry &e);
    const std::string &error() const { return error_; }

  private:
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::mutex lock_;
    std::string path_;
    std::string error_;
};

}  // namespace dxconv
