#include "host/output_file.h"

#include "host/paths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <vector>

namespace dxhost {

namespace {

// The temporary files being written, for the signal handler: a fixed set of
// slots, each a heap copy of the name or null, so that the handler needs
// neither a lock nor an allocation.
constexpr size_t kSlots = 1024;
std::atomic<char *> gTemporaries[kSlots];

int track(const std::string &path) {
    char *copy = strdup(path.c_str());
    for (size_t i = 0; copy && i < kSlots; ++i) {
        char *expected = nullptr;
        if (gTemporaries[i].compare_exchange_strong(expected, copy)) return static_cast<int>(i);
    }
    std::free(copy);
    return -1;  // not tracked: only a signal would leave it behind
}

void untrack(int slot) {
    if (slot >= 0) std::free(gTemporaries[slot].exchange(nullptr));
}

extern "C" void removeTemporariesAndDie(int sig) {
    for (auto &slot : gTemporaries)
        if (char *p = slot.load()) ::unlink(p);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The process's umask, read once (reading it means setting it).
mode_t process_umask() {
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

std::string cannot_write(const std::string &name, int err) {
    return "cannot write " + name + ": " + std::strerror(err);
}

// Six letters for a temporary name: a per-thread generator seeded from the
// process, the thread and the clock; O_EXCL settles any clash.
std::string random_suffix() {
    static std::atomic<uint64_t> counter{0};
    thread_local uint64_t state = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(&ts);
    }();
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string s(6, 'x');
    for (char &c : s) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = kLetters[state % (sizeof kLetters - 1)];
    }
    return s;
}

// Where a dangling chain of symbolic links ends: the name a new file takes.
bool dangling_end(const std::string &path, std::string *end, std::string *error) {
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = cannot_write(path, errno);
                return false;
            }
            *end = p;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *error = cannot_write(path, EEXIST);  // it appeared meanwhile
            return false;
        }
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            *error = cannot_write(path, errno);
            return false;
        }
        std::string to(buf, static_cast<size_t>(n));
        p = to[0] == '/' ? to : dxhost::directory_of(p) + "/" + to;
    }
    *error = cannot_write(path, ELOOP);
    return false;
}

}  // namespace

void remove_temporaries_on_signals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, removeTemporariesAndDie);
}

mode_t default_file_mode() { return 0666 & ~process_umask(); }

bool OutputTarget::look(const std::string &p, std::string *error) {
    *this = OutputTarget{};
    path = p;
    if (lstat(p.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        *error = "cannot write " + p + ": " + std::strerror(errno);
        return false;
    }
    exists = true;
    if (S_ISLNK(st.st_mode)) {
        link = true;
        if (stat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = "cannot write " + p + ": " + std::strerror(errno);
                return false;
            }
            exists = false;
            dangling = true;
        }
    }
    return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const OutputTarget &target, std::string *error) {
    shown_ = target.path;
    if (target.directory()) {
        *error = cannot_write(shown_, EISDIR);
        return false;
    }
    if (target.exists && !target.regular()) return open_direct(target, error);

    std::string replaces = target.path;
    if (target.link && target.exists) {
        char buf[PATH_MAX];
        if (!realpath(target.path.c_str(), buf)) {
            *error = cannot_write(shown_, errno);
            return false;
        }
        replaces = buf;
    } else if (target.dangling && !dangling_end(target.path, &replaces, error)) {
        return false;
    }
    const mode_t mode = target.regular() ? (target.st.st_mode & 07777) : mode_;
    if (!create_temporary(replaces, mode, error)) return false;
    if (target.regular() && (target.st.st_uid != geteuid() || target.st.st_gid != getegid())) {
        // Keep the owner where the OS lets us (as root); otherwise the file
        // becomes ours, as with any program that replaces a file.
        if (fchown(fd_.get(), target.st.st_uid, target.st.st_gid) == 0)
            chmodNeeded_ = true;  // a change of owner may clear set-id bits
    }
    return true;
}

bool OutputFile::open_direct(const OutputTarget &target, std::string *error) {
    fd_.reset(::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd_) {
        *error = cannot_write(shown_, errno);
        return false;
    }
    struct stat st;
    if (fstat(fd_.get(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        // It changed since it was looked at: leave it alone.
        *error = "cannot write " + shown_ + ": it changed while dxconv was opening it";
        fd_.reset();
        return false;
    }
    direct_ = true;
    stream_ = std::make_unique<FdStream>(fd_.get());
    return true;
}

bool OutputFile::create_temporary(const std::string &replaces, mode_t mode, std::string *error) {
    final_ = replaces;
    const std::string dir = dxhost::directory_of(replaces);
    const std::string stem =
        (dir == "/" ? "/" : dir + "/") + "." + dxhost::base_name(replaces) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + random_suffix();
        // O_EXCL: a new file, never something (a link) put in its place.
        fd_.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd_) {
            temp_ = name;
            break;
        }
        if (errno != EEXIST) {
            *error = cannot_write(shown_, errno);
            return false;
        }
    }
    if (!fd_) {
        *error = cannot_write(shown_, EEXIST);
        return false;
    }
    slot_ = track(temp_);
    finalMode_ = mode;
    // The umask took bits off a mode copied from the file being replaced.
    chmodNeeded_ = (mode & ~process_umask()) != mode;
    stream_ = std::make_unique<FdStream>(fd_.get());
    return true;
}

bool OutputFile::commit(std::string *error) {
    if (!fd_) {
        *error = cannot_write(shown_, EBADF);
        return false;
    }
    stream_->stream().flush();
    bool written = stream_->flush();
    int writeErr = stream_->error();
    if (written && !stream_->stream()) {
        // A layer above the descriptor (a writer, a library) marked the
        // stream failed: what was written is not the whole output.
        written = false;
        writeErr = EIO;
    }
    if (direct_) {
        const int closeErr = fd_.close();
        if (!written || closeErr != 0) {
            *error = cannot_write(shown_, written ? closeErr : writeErr);
            return false;
        }
        return true;
    }
    int err = written ? 0 : writeErr;
    if (!err && chmodNeeded_ && fchmod(fd_.get(), finalMode_) != 0) err = errno;
    if (const int closeErr = fd_.close(); closeErr != 0 && !err) err = closeErr;
    if (!err && std::rename(temp_.c_str(), final_.c_str()) != 0) err = errno;
    if (err) {
        *error = cannot_write(shown_, err);
        discard();
        return false;
    }
    untrack(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    stream_.reset();
    fd_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    untrack(slot_);
    slot_ = -1;
    temp_.clear();
}

}  // namespace dxhost
