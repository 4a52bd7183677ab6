/*
 * Lists a directory tree by recursion: walk_tree resolves the root, folder reads and sorts one
 * directory, and entry classifies each name and calls folder again for a subdirectory. They share
 * one Walk, whose ancestors stack mirrors the recursion path and whose output vectors are appended
 * to, not cleared. A failure becomes a TreeProblem, and below the root the walk goes on with the
 * next entry.
 */
#include "host/tree_walk.h"
#include "host/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dxhost {

namespace {

using Id = std::pair<dev_t, ino_t>;

}  // namespace

std::string not_regular_kind(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

namespace {

struct Walk {
    const WalkOptions &options;
    std::vector<TreeFile> *files;
    std::vector<TreeProblem> *problems;
    // Holds only the current path, not the folders already finished, so a folder reached through
    // two separate links is walked twice and only a cycle is refused.
    std::vector<Id> ancestors;  // the folders on the way down

    void problem(const std::string &path, const std::string &why) {
        problems->push_back({path, why});
    }

    bool skipped(const Id &id) const {
        return std::find(options.skip.begin(), options.skip.end(), id) != options.skip.end();
    }

    // The names in a folder, sorted; false when it cannot be read.
    bool names(const std::string &dir, bool mayBeLink, std::vector<std::string> *out) {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
        if (!mayBeLink) flags |= O_NOFOLLOW;  // swapped for a link since it was looked at
        UniqueFd fd(::open(dir.c_str(), flags));
        // If fdopendir fails, fd still owns the descriptor and closes it on return, after errno
        // has been turned into text.
        DIR *d = fd ? fdopendir(fd.get()) : nullptr;
        if (!d) {
            problem(dir, std::strerror(errno));
            return false;
        }
        fd.release();  // the folder stream owns it now (closedir)
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        while (dirent *e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out->emplace_back(e->d_name);
            errno = 0;
        }
        // Saved first because closedir may overwrite errno.
        const int err = errno;
        closedir(d);
        if (err) {
            problem(dir, std::strerror(err));
            return false;
        }
        std::sort(out->begin(), out->end());
        return true;
    }

    void folder(const std::string &dir, const std::string &relative, const struct stat &st,
                bool mayBeLink) {
        const Id id{st.st_dev, st.st_ino};
        if (!relative.empty() && skipped(id))
            return;  // the root is walked even when it is the output folder itself
        if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
            problem(dir, "a link back to a folder above it; not followed");
            return;
        }
        std::vector<std::string> entries;
        if (!names(dir, mayBeLink, &entries)) return;
        // Pushed only once the names have been read, so the early returns above leave the stack
        // balanced.
        ancestors.push_back(id);
        for (const std::string &name : entries)
            entry(dir == "/" ? "/" + name : dir + "/" + name,
                  relative.empty() ? name : relative + "/" + name);
        ancestors.pop_back();
    }

    void entry(const std::string &path, const std::string &relative) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            problem(path, std::strerror(errno));
            return;
        }
        bool link = S_ISLNK(st.st_mode);
        if (link) {
            struct stat target;
            if (stat(path.c_str(), &target) != 0) {
                // A dangling link: no file to read, nothing to convert.
                files->push_back({path, relative, "a dangling symbolic link"});
                return;
            }
            if (S_ISDIR(target.st_mode) && !options.followLinks)
                return;  // links to folders are not followed unless asked
            // From here the target's mode, device and inode replace the link's, so folder compares
            // the real directory with the skip list and the ancestors.
            st = target;
        }
        if (S_ISDIR(st.st_mode))
            folder(path, relative, st, link);
        else
            files->push_back({path, relative, not_regular_kind(st.st_mode)});
    }
};

}  // namespace

void walk_tree(const std::string &root, const WalkOptions &options, std::vector<TreeFile> *files,
               std::vector<TreeProblem> *problems) {
    Walk w{options, files, problems, {}};
    // Trailing slashes go, so "docs//" becomes "docs", but a lone "/" stays.
    std::string top = root;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    struct stat st;
    if (stat(top.c_str(), &st) != 0) {
        w.problem(root, std::strerror(errno));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A root that is not a folder gives a single entry with its last component as the relative
        // path: "a/b.txt" is listed as "b.txt".
        auto slash = top.rfind('/');
        files->push_back({top, slash == std::string::npos ? top : top.substr(slash + 1),
                          not_regular_kind(st.st_mode)});
        return;
    }
    // The empty relative path marks the root for folder, and true lets open follow a root that is
    // a link.
    w.folder(top, "", st, true);
}

}  // namespace dxhost
