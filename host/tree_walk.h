// The files below a folder, in a fixed order, for the hosts that take a
// whole tree (dxconv -r, dxgrep).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace dxhost {

struct TreeFile {
    std::string path;      // as the walk reached it: ROOT/sub/name
    std::string relative;  // below the root: sub/name
    // Empty for a regular file (or a link to one); else what it is instead
    // ("a FIFO", "a device", "a socket", "a dangling symbolic link").
    std::string notRegular;
};

// "" for a regular file's mode, else what the file is ("a FIFO", ...).
std::string not_regular_kind(mode_t mode);

struct TreeProblem {
    std::string path;
    std::string reason;  // a folder that could not be read, a link loop
};

struct WalkOptions {
    bool followLinks = false;  // descend into symbolic links to folders
    // Folders (device, inode) not to enter below the root: the output
    // folder, when it lies inside the tree.
    std::vector<std::pair<dev_t, ino_t>> skip;
};

// Every entry below `root` that is not a folder, depth first with the
// entries of each folder sorted by name (byte order), so that two walks of
// the same tree give the same list.  `root` itself is entered even when it
// is a symbolic link (it was named); below it links to folders are left
// alone unless followLinks, and then a link back to a folder on the way
// down is reported, not followed.  Links to files are listed like files.
void walk_tree(const std::string &root, const WalkOptions &options, std::vector<TreeFile> *files,
               std::vector<TreeProblem> *problems);

}  // namespace dxhost
