// Names below the root, as a client gives them, and the files they open.
//
// A name is relative, '/'-separated, with no empty, "." or ".." component,
// no NUL and no backslash.  The file is opened with every component
// resolved beneath the root directory (openat2 with RESOLVE_BENEATH and no
// magic links, so a symbolic link may point anywhere inside the root but
// never out of it); where the kernel lacks openat2, the real path is
// checked to lie inside the root's real path and the last component is
// opened without following a link.  Only regular files open.
#pragma once

#include "host/unique_fd.h"

#include <string>

namespace dxview {

enum class PathStatus {
    Ok,
    Refused,  // not a name below the root, or it leads out: 403
    Missing,  // nothing there: 404
    NotFile,  // a directory, a device, a pipe: 415
    Failed,   // the OS refused (permissions, too many files): 403
};

class Root {
  public:
    // False when `dir` is not a directory that opens.
    bool open(const std::string &dir, std::string *error);
    ~Root();

    const std::string &real() const { return real_; }
    int fd() const { return fd_.get(); }

    // Whether `name` has the shape of a name below the root.
    static bool well_formed(const std::string &name);

    // Opens `name` for reading; -1 with *status set when it cannot.
    dxhost::UniqueFd open_file(const std::string &name, PathStatus *status, std::string *why) const;
    // The real path of `name` when it lies inside the root, else "".
    std::string inside(const std::string &name) const;

  private:
    dxhost::UniqueFd fd_;
    std::string real_;
};

// The HTTP status for a PathStatus.
int http_status(PathStatus s);

}  // namespace dxview
