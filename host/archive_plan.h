// What a batch of a tree or a list is to do with each file, decided before
// any work in the same way by every host (dxconv -r / --files-from, the
// Python bulk job):
//   1. the inputs: names as given; with `recursive`, a folder among them is
//      replaced by the files below it (host/tree_walk.h);
//   2. each file that is not a regular one, or cannot be read, is settled
//      as not DX or failed; each other one is identified (host/identify.h)
//      unless `force`, and settled as not DX when it is not one;
//   3. each remaining input gets its output name (host/output_naming.h)
//      below the output folder: a file found in a walk in the folder it
//      lies in below the walked root (below the root's own folders when
//      the root is a relative name from a list); a relative name from a
//      list (one without a ".." part) in its own folders; any other name
//      by its base name alone;
//   4. inputs that would write one output fail, each naming the others;
//      the rest go on.
// Folders that cannot be read or searched are settled as failed, so that
// the report has a line for what could not be looked at.  Files that are
// outputs of this plan (the outputs of a run before) are left out.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace dxhost {

struct PlanInput {
    std::string path;
    bool keepFolders = false;  // a name from a list: a relative one keeps its folders
};

struct PlanRequest {
    std::vector<PlanInput> inputs;
    bool recursive = false;    // walk the folders among the inputs
    bool followLinks = false;  // ... and the links to folders below them
    bool force = false;        // convert what is not a DX document too
    std::string extension;     // of the output format, without the dot
    // Folders (device, inode) not to enter below a walked root: the output
    // folder when it lies in the tree.
    std::vector<std::pair<dev_t, ino_t>> skipFolders;
    // Where the outputs go, when it is a folder: a file that is not a DX
    // document and is itself the output of another input (the output of a
    // run before, beside its input) is no input.
    std::string outputFolder;
    unsigned threads = 1;  // for identification
};

enum class PlanStep { Convert, NotDx, Failed };

struct PlannedFile {
    std::string input;
    std::string output;  // below the output folder ("sub/letter.txt"); "" unless Convert
    PlanStep step = PlanStep::Convert;
    std::string reason;  // why not converted
};

// Every input in order (walks depth first, sorted by name), each with what
// is to be done with it.
std::vector<PlannedFile> plan_archive(const PlanRequest &request);

// The folder below the output folder a name from a list keeps: "a/b/" for
// "a/b/letter.dx", "" for a name with no folder, an absolute one or one
// with a ".." part (which would lead out of the output folder).
std::string listed_folder(const std::string &name);

}  // namespace dxhost
