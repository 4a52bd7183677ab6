// The rules of resumable batches, the same in every host that converts
// trees: when an output already done is left alone (--skip-existing,
// --update), how the folders of a mirrored tree are made, and which files
// in an output folder are temporaries left by an earlier run that was
// killed before it could remove them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace dxhost {

struct SkipRule {
    bool skipExisting = false;  // an output that exists is done
    bool update = false;        // an output newer than its input is done
};

// Why the output of `input` is already done by the rule, or "" when it is
// to be written.  Standard output ("" or "-"), a device or a FIFO is never
// done; an input that cannot be looked at is converted (and fails there).
std::string skip_reason(const std::string &input, const std::string &output, const SkipRule &rule);

// Creates `dir` and its missing parents (like mkdir -p); false with errno
// set when it cannot.
bool make_directories(const std::string &dir);
// Creates the folders above `path`; false with *error set when one cannot
// be made.
bool make_parents(const std::string &path, std::string *error);

// Whether `name` (a base name) is a temporary file the output writer makes
// for the output `output` (a base name): "." + output + "." + six letters
// or digits.
bool is_temporary_of(const std::string &name, const std::string &output);

// Removes, from the folder of each of `outputs`, the temporaries of that
// output (is_temporary_of) that are regular files last changed before
// `runStart`: what a run killed by SIGKILL or SIGXFSZ left.  Returns the
// paths removed.
std::vector<std::string> remove_stale_temporaries(const std::vector<std::string> &outputs,
                                                  const struct timespec &runStart);

}  // namespace dxhost
