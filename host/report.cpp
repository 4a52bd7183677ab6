/*
 * Builds the lines of a batch report, appends them to a file and reads hashes back from an earlier
 * report. An entry passes from RunLog::add, which stamps and counts it, through report_line, which
 * makes it text, to Report::add_line, which writes it. RunLog and Report each have their own lock,
 * one for the counts and one for writing. Report::open must succeed before a line can be written.
 * Hashing and reading back depend on libraries chosen at build time; without them sha256_file
 * fails and recorded_hashes returns an empty map.
 */
#include "host/report.h"

#include "host/json.h"

#include <fcntl.h>
#ifdef DXHOST_HAVE_JSON_READER
#include <nlohmann/json.hpp>
#endif
#ifdef DXHOST_HAVE_SHA256
#include <openssl/evp.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace dxhost {

namespace {

// Indexed by the value of ReportStatus, so the order must match that enum.
constexpr const char *kStatusNames[] = {"converted", "skipped", "failed", "not-dx"};

// Starts with a comma, so it can only follow an earlier member; callers write "run" by hand for
// that reason. The name is not escaped and must need no escaping.
void field(std::string &out, const char *name) {
    out += ",\"";
    out += name;
    out += "\":";
}

void optional_string(std::string &out, const char *name, const std::string &value) {
    field(out, name);
    if (value.empty())
        out += "null";
    else
        dxhost::append_json_string(out, value);
}

#ifdef DXHOST_HAVE_SHA256
// Lets a unique_ptr own the digest context, so that every early return in sha256_file frees it.
struct DigestFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
#endif

}  // namespace

const char *status_name(ReportStatus s) { return kStatusNames[static_cast<int>(s)]; }

std::string report_line(const ReportEntry &e) {
    std::string out = "{\"run\":";
    dxhost::append_json_string(out, e.run);
    field(out, "time");
    dxhost::append_json_string(out, e.time);
    append_json_path(out, "input", e.input);
    append_json_path(out, "output", e.output);
    field(out, "status");
    out += '"';
    out += status_name(e.status);
    out += '"';
    optional_string(out, "reason", e.reason);
    field(out, "warnings");
    out += '[';
    for (size_t i = 0; i < e.warnings.size(); ++i) {
        if (i) out += ',';
        dxhost::append_json_string(out, e.warnings[i]);
    }
    out += ']';
    field(out, "bytes");
    out += std::to_string(e.bytes);
    field(out, "milliseconds");
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", e.milliseconds);
    out += ms;
    optional_string(out, "inputSha256", e.inputSha256);
    optional_string(out, "outputSha256", e.outputSha256);
    if (!sha256_built()) {
        // Without it a null hash would read as "not read" or "no output".
        field(out, "hashes");
        dxhost::append_json_string(out, kHashesNotBuilt);
    }
    out += "}\n";
    return out;
}

bool sha256_built() {
#ifdef DXHOST_HAVE_SHA256
    return true;
#else
    return false;
#endif
}

// An entry with warnings raises two counters, its status and `damaged`, which is why inputs()
// leaves `damaged` out of its sum. There is no lock here; RunLog holds its own around the call.
void RunCounts::add(const ReportEntry &e) {
    switch (e.status) {
        case ReportStatus::Converted: ++converted; break;
        case ReportStatus::Skipped: ++skipped; break;
        case ReportStatus::NotDx: ++notDx; break;
        case ReportStatus::Failed: ++failed; break;
    }
    if (!e.warnings.empty()) ++damaged;
}

std::string summary_line(const std::string &run, const std::string &time, const RunCounts &c,
                         double milliseconds) {
    std::string out = "{\"run\":";
    dxhost::append_json_string(out, run);
    field(out, "time");
    dxhost::append_json_string(out, time);
    out += ",\"summary\":{\"inputs\":" + std::to_string(c.inputs());
    out += ",\"converted\":" + std::to_string(c.converted);
    out += ",\"skipped\":" + std::to_string(c.skipped);
    out += ",\"notDx\":" + std::to_string(c.notDx);
    out += ",\"damaged\":" + std::to_string(c.damaged);
    out += ",\"failed\":" + std::to_string(c.failed) + "}";
    field(out, "milliseconds");
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", milliseconds);
    out += ms;
    out += "}\n";
    return out;
}

// The id has 25 characters: 16 for the time, a hyphen and 8 hex digits. The time has a resolution
// of one second, so the last part is what separates runs started within the same second.
std::string new_run_id() {
    const std::time_t now = std::time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc);
    unsigned char random[4] = {};
    if (getentropy(random, sizeof random) != 0) {
        // No random source: the process id still tells runs of one second apart.
        const auto pid = static_cast<uint32_t>(getpid());
        std::memcpy(random, &pid, sizeof random);
    }
    char id[64];
    std::snprintf(id, sizeof id, "%s-%02x%02x%02x%02x", when, random[0], random[1], random[2],
                  random[3]);
    return id;
}

#ifdef DXHOST_HAVE_JSON_READER
namespace {

// A path field of a report line: its exact bytes when they are given, else
// the string.
std::string path_of(const nlohmann::json &line, const char *name) {
    // The byte form is preferred because it gives the exact name. If it does not decode, the
    // result is "", and recorded_hashes then passes over the line.
    auto bytes = line.find(std::string(name) + "Bytes");
    if (bytes != line.end() && bytes->is_string()) {
        std::string out;
        return from_base64(bytes->get_ref<const std::string &>(), &out) ? out : "";
    }
    auto it = line.find(name);
    return it != line.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string string_or_empty(const nlohmann::json &line, const char *name) {
    auto it = line.find(name);
    return it != line.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace
#endif

std::map<std::string, RecordedHashes> recorded_hashes(const std::string &reportPath) {
    std::map<std::string, RecordedHashes> out;
#ifdef DXHOST_HAVE_JSON_READER
    struct stat st;
    // Checked before opening, because opening a FIFO for reading would wait for a writer.
    if (stat(reportPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
    std::ifstream in(reportPath, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        // With exceptions turned off, bad text yields a discarded value, for which is_object() is
        // false.
        const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_object()) continue;  // a line cut short by a stop, or not ours
        const std::string status = string_or_empty(line, "status");
        if (status != "converted" && status != "skipped") continue;
        RecordedHashes h{string_or_empty(line, "inputSha256"),
                         string_or_empty(line, "outputSha256")};
        const std::string output = path_of(line, "output");
        // A line without an output hash is passed over rather than stored, so it does not wipe out
        // a hash from an earlier line. A missing input hash is accepted and stays empty.
        if (output.empty() || h.outputSha256.empty()) continue;
        // Assignment replaces what an earlier line gave for the same path.
        out[output] = h;
    }
#else
    (void)reportPath;  // without a JSON reader a skipped output is hashed as it stands
#endif
    return out;
}

#ifndef DXHOST_HAVE_SHA256
bool sha256_file(const std::string &, std::string *hex, std::string *error) {
    hex->clear();
    *error = "SHA-256 was not built";
    return false;
}
#else
// `*hex` is changed only once the whole file has been read; on failure only `*error` is set.
bool sha256_file(const std::string &path, std::string *hex, std::string *error) {
    // O_NONBLOCK makes the open of a FIFO return at once, so that the type check below can reject
    // it.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    const int fd = file.get();
    struct stat st;
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        *error = "SHA-256 is not available";
        return false;
    }
    static constexpr size_t kBlock = 1 << 16;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
    for (;;) {
        ssize_t n = ::read(fd, buf.get(), kBlock);
        // A read interrupted by a signal has taken nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    hex->clear();
    // Two digits a byte, high half first: the 32 bytes of a SHA-256 digest give 64 characters.
    for (unsigned i = 0; i < len; ++i) {
        *hex += kHex[digest[i] >> 4];
        *hex += kHex[digest[i] & 0xF];
    }
    return true;
}
#endif

Report::~Report() = default;

bool Report::open(const std::string &path, std::string *error) {
    // O_APPEND places each write at the current end of the file, so earlier lines are kept.
    // O_NONBLOCK makes opening a FIFO that has no reader fail instead of waiting.
    fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666));
    struct stat st;
    if (!fd_ || fstat(fd_.get(), &st) != 0) {
        *error = "cannot write the report " + path + ": " + std::strerror(errno);
        return false;
    }
    // Written as it comes: a FIFO or a terminal may wait for its reader.
    int flags = fcntl(fd_.get(), F_GETFL);
    if (flags >= 0) fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
    // Taken from the descriptor, so the identity is that of the file actually being written.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    path_ = path;
    return true;
}

bool Report::add(const ReportEntry &e) { return add_line(report_line(e)); }

bool Report::add_line(const std::string &line) {
    // Held until the line is finished, so that a line needing several writes is not mixed with one
    // from another thread.
    std::lock_guard<std::mutex> g(lock_);
    if (!fd_) return false;
    // One write for the whole line; a regular file takes it whole unless the
    // disc is full, and then what is left goes after it.
    size_t at = 0;
    while (at < line.size()) {
        ssize_t n = ::write(fd_.get(), line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "cannot write the report " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // After a partial write the loop goes on from the first unwritten byte: with 150 of 200
        // bytes taken, the next call offers the last 50.
        at += static_cast<size_t>(n);
    }
    return true;
}

// Takes a copy, so the stamping leaves the caller's entry alone. The count is made first and
// stands even if the write fails. The time is set before Report's lock is taken, so lines from
// several threads may not be in time order.
bool RunLog::add(ReportEntry e) {
    e.run = run_;
    e.time = utc_time_now();
    {
        // Released before the write, so a slow report file does not hold up counts().
        std::lock_guard<std::mutex> g(lock_);
        counts_.add(e);
    }
    return !report_ || report_->add(e);
}

// Call it after the last add(): the summary takes the counts as they are now, and entries added
// later are missing from it.
bool RunLog::finish(double milliseconds) {
    return !report_ ||
           report_->add_line(summary_line(run_, utc_time_now(), counts(), milliseconds));
}

// Returns a copy made under the lock, so the five counters belong to the same moment.
RunCounts RunLog::counts() const {
    std::lock_guard<std::mutex> g(lock_);
    return counts_;
}

}  // namespace dxhost
