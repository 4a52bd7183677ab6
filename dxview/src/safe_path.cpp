/*
 * Turns a client's name into an open descriptor for a regular file below the root. Root::open must
 * succeed first, as it sets the real path and the directory descriptor that the lookups work from.
 * open_file checks the name's shape and tries open_beneath; on ENOSYS it falls back to inside()
 * and a plain open. Failures become a PathStatus, which http_status maps to a response code.
 */
#include "safe_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dxview {

namespace {

int open_beneath(int dirfd, const std::string &name) {
#ifdef SYS_openat2
    struct open_how how {};
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before open_file can
    // see that it is no regular file.
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how));
#else
    (void)dirfd;
    (void)name;
    // The same errno as from a kernel without the call, so one fallback in open_file serves both.
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

Root::~Root() = default;

bool Root::open(const std::string &dir, std::string *error) {
    char buf[PATH_MAX];
    if (!realpath(dir.c_str(), buf)) {
        *error = dir + ": " + std::strerror(errno);
        return false;
    }
    real_ = buf;
    fd_.reset(::open(buf, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_) {
        *error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Root::well_formed(const std::string &name) {
    if (name.empty() || name.size() > 4096 || name.front() == '/') return false;
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // The `<=` makes a trailing slash count: for "a/" `start` reaches 2, the last part is empty
    // and the name is refused.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

std::string Root::inside(const std::string &name) const {
    char buf[PATH_MAX];
    const std::string joined = real_ + "/" + name;
    if (!realpath(joined.c_str(), buf)) return "";
    const std::string r = buf;
    // A shared prefix is not enough: with root /srv/docs, /srv/docs2/x matches nine characters but
    // has '2' where the slash must be. A root of "/" already ends in its slash.
    if (r.size() <= real_.size() || r.compare(0, real_.size(), real_) != 0 ||
        (real_ != "/" && r[real_.size()] != '/'))
        return "";
    return r;
}

dxhost::UniqueFd Root::open_file(const std::string &name, PathStatus *status,
                                 std::string *why) const {
    if (!well_formed(name)) {
        *status = PathStatus::Refused;
        *why = "not a name below the root";
        return {};
    }
    int fd = open_beneath(fd_.get(), name);
    if (fd < 0 && errno == ENOSYS) {
        const std::string real = inside(name);
        if (real.empty()) {
            *status = errno == ENOENT ? PathStatus::Missing : PathStatus::Refused;
            *why = errno == ENOENT ? "no such file" : "outside the root";
            return {};
        }
        // A real path holds no links, so a link in last place appeared after the check; O_NOFOLLOW
        // then fails with ELOOP, reported as Refused.
        fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    }
    if (fd < 0) {
        const int err = errno;
        if (err == EXDEV || err == ELOOP) {
            *status = PathStatus::Refused;
            *why = "leads outside the root";
        } else if (err == ENOENT || err == ENOTDIR) {
            *status = PathStatus::Missing;
            *why = "no such file";
        } else {
            *status = PathStatus::Failed;
            *why = std::strerror(err);
        }
        return {};
    }
    dxhost::UniqueFd file(fd);
    struct stat st {};
    // Asked of the descriptor, not the path, so the file tested is the one returned; `file` closes
    // it on the early return.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *status = PathStatus::NotFile;
        *why = "not a regular file";
        return {};
    }
    // Reads block as usual from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *status = PathStatus::Ok;
    return file;
}

int http_status(PathStatus s) {
    switch (s) {
        case PathStatus::Ok: return 200;
        case PathStatus::Refused: return 403;
        case PathStatus::Missing: return 404;
        case PathStatus::NotFile: return 415;
        case PathStatus::Failed: return 403;
    }
    return 500;
}

}  // namespace dxview
