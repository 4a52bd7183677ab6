/*
 * Conversion results go to a hidden sibling of the final file, which commit() renames over it and
 * discard() removes. While that sibling exists its name also sits in a process-wide table of
 * atomic slots, so the signal handler can delete it when no destructor will run. The order is
 * open(), writing to stream(), then commit().
 */
#include "app/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <vector>

namespace dxconv {

namespace {

// The temporary files being written, for the signal handler: a fixed set of
// slots, each a heap copy of the name or null, so that the handler needs
// neither a lock nor an allocation.
constexpr size_t kSlots = 1024;
std::atomic<char *> gTemporaries[kSlots];

// Compare-and-swap claims the first null slot, so threads can open outputs at once without a lock.
// A failed strdup skips the loop and gives -1, as does a full table.
int track(const std::string &path) {
    char *copy = strdup(path.c_str());
    for (size_t i = 0; copy && i < kSlots; ++i) {
        char *expected = nullptr;
        if (gTemporaries[i].compare_exchange_strong(expected, copy))
            return static_cast<int>(i);
    }
    std::free(copy);
    return -1; // not tracked: only a signal would leave it behind
}

void untrack(int slot) {
    if (slot >= 0)
        std::free(gTemporaries[slot].exchange(nullptr));
}

extern "C" void removeTemporariesAndDie(int sig) {
    for (auto &slot : gTemporaries)
        if (char *p = slot.load())
            ::unlink(p);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void removeTemporariesOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, removeTemporariesAndDie);
}

mode_t defaultFileMode() {
    // umask can be read only by setting it, so the whole process has a zero mask between these two
    // calls. A mask of 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &finalPath, std::string *error) {
    final_ = finalPath;
    auto slash = finalPath.rfind('/');
    std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    // For out/a.txt this is out/.a.txt.XXXXXX; sharing the directory keeps the rename within one
    // file system.
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    temp_ = name.data();
    slot_ = track(temp_);
    ::close(fd);
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        *error = "cannot write " + finalPath;
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string *error) {
    out_.flush();
    bool good = static_cast<bool>(out_);
    out_.close();
    if (!good || out_.fail()) {
        *error = "cannot write " + final_ + ": " + std::strerror(errno ? errno : EIO);
        discard();
        return false;
    }
    // mkstemp creates the file with mode 0600, so the permissions are set before it appears under
    // its final name.
    if (chmod(temp_.c_str(), mode_) != 0 || std::rename(temp_.c_str(), final_.c_str()) != 0) {
        *error = "cannot write " + final_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    untrack(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (out_.is_open())
        out_.close();
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    // Released only after the unlink, so a signal in between still finds the name.
    untrack(slot_);
    slot_ = -1;
    temp_.clear();
}

} // namespace dxconv
