/*
 * Each processed input is recorded as one line of JSON, appended to a report that several threads
 * may share. report_line builds the text from a ReportEntry, and Report::add writes it under a
 * lock to the descriptor that Report::open obtained. SHA-256 hashing of files is compiled in only
 * with DXCONV_HAVE_SHA256; otherwise sha256_file fails and each line says that hashes were not
 * built.
 */
#include "app/report.h"

#include "host/json.h"

#include <fcntl.h>
#ifdef DXCONV_HAVE_SHA256
#include <openssl/evp.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dxconv {

namespace {

// Indexed by the numeric value of an entry's status, so the order here must follow that
// enumeration.
constexpr const char *kStatusNames[] = {"converted", "skipped", "failed", "not-dx"};

// Starts with a comma, so it can only follow an earlier member of the object. The name goes out
// unescaped and must need no escaping.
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

#ifdef DXCONV_HAVE_SHA256
// Lets unique_ptr free the digest context on every return path; the file descriptor is closed by
// hand instead.
struct DigestFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
#endif

}  // namespace

std::string report_line(const ReportEntry &e) {
    std::string out = "{\"input\":";
    dxhost::append_json_string(out, e.input);
    optional_string(out, "output", e.output);
    field(out, "status");
    out += '"';
    out += kStatusNames[static_cast<int>(e.status)];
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
    // Always three decimals: 12.5 is written as 12.500.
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
#ifdef DXCONV_HAVE_SHA256
    return true;
#else
    return false;
#endif
}

#ifndef DXCONV_HAVE_SHA256
bool sha256_file(const std::string &, std::string *hex, std::string *error) {
    hex->clear();
    *error = "SHA-256 was not built";
    return false;
}
#else
// On failure *hex keeps whatever it held, unlike in the variant above, which empties it; callers
// should go by the return value.
bool sha256_file(const std::string &path, std::string *hex, std::string *error) {
    // Opening a FIFO for reading would otherwise wait for a writer. With O_NONBLOCK the open
    // returns at once, and the fstat below then turns away anything but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "not a regular file";
        ::close(fd);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        *error = "SHA-256 is not available";
        ::close(fd);
        return false;
    }
    static constexpr size_t kBlock = 1 << 16;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
    for (;;) {
        ssize_t n = ::read(fd, buf.get(), kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), buf.get(), static_cast<size_t>(n));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    static constexpr char kHex[] = "0123456789abcdef";
    hex->clear();
    // High half of the byte first: 0x3f adds "3f", so a 32-byte SHA-256 digest becomes 64 digits.
    for (unsigned i = 0; i < len; ++i) {
        *hex += kHex[digest[i] >> 4];
        *hex += kHex[digest[i] & 0xF];
    }
    return true;
}
#endif

Report::~Report() {
    if (fd_ >= 0) ::close(fd_);
}

bool Report::open(const std::string &path, std::string *error) {
    // O_APPEND keeps the lines of earlier runs. O_NONBLOCK makes opening a FIFO that has no reader
    // fail instead of hanging.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
        *error = "cannot write the report " + path + ": " + std::strerror(errno);
        return false;
    }
    // Written as it comes: a FIFO or a terminal may wait for its reader.
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    // Device and inode identify the report whatever name it is reached by.
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    path_ = path;
    return true;
}

bool Report::add(const ReportEntry &e) {
    // Built before the lock is taken, so threads wait for each other only while writing. The lock
    // then covers the whole loop, which keeps a line written in several pieces from mixing with
    // another thread's.
    const std::string line = report_line(e);
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ < 0) return false;
    // One write for the whole line; a regular file takes it whole unless the
    // disc is full, and then what is left goes after it.
    size_t at = 0;
    while (at < line.size()) {
        ssize_t n = ::write(fd_, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "cannot write the report " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // After a short write the loop goes on from the first unwritten byte: if 200 of 300 bytes
        // were taken, the next call offers the last 100.
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace dxconv
