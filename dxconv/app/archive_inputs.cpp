/*
 * Turns the names given to a run into its work list, and checks that list against the report file.
 * list_inputs and plan_inputs both start from named_inputs, so they see the same names in the same
 * order. The first walks folders itself, while the second passes names and options to the host
 * library's planner. report_clashes needs the finished jobs and an existing report file, since it
 * compares device and inode numbers.
 */
#include "app/archive_inputs.h"

#include "host/files_from.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace dxconv {

namespace {

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// does not.
bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names on the command line, then the list's (marked as such: a
// relative name from a list keeps its folders below -o DIR).
bool named_inputs(const Options &o, std::vector<dxhost::PlanInput> *named, std::string *error) {
    for (const std::string &in : o.inputs) named->push_back({in, false});
    if (o.filesFrom.empty()) return true;
    if (o.filesFrom == "-" && std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
        *error = "standard input cannot be both the list and an input";
        return false;
    }
    std::vector<std::string> listed;
    if (!dxhost::read_files_from(o.filesFrom, o.nulSeparated, &listed, error)) return false;
    for (std::string &name : listed) named->push_back({std::move(name), true});
    return true;
}

}  // namespace

bool list_inputs(const Options &o, ListedInputs *out, std::string *error) {
    std::vector<dxhost::PlanInput> named;
    if (!named_inputs(o, &named, error)) return false;
    for (const dxhost::PlanInput &in : named) {
        // A missing path, or a folder without -r, stays in the list under its own name.
        if (!o.recursive || in.path == "-" || !is_folder(in.path)) {
            out->inputs.push_back(in.path);
            continue;
        }
        dxhost::WalkOptions wo;
        wo.followLinks = o.followLinks;
        std::vector<dxhost::TreeFile> files;
        // Problems from each walk add up in `out` and do not make this function return false.
        dxhost::walk_tree(in.path, wo, &files, &out->problems);
        for (const dxhost::TreeFile &f : files) out->inputs.push_back(f.path);
    }
    return true;
}

bool plan_inputs(const Options &o, const std::string &extension, const std::string &outputFolder,
                 std::vector<dxhost::PlannedFile> *out, std::string *error) {
    dxhost::PlanRequest r;
    if (!named_inputs(o, &r.inputs, error)) return false;
    r.recursive = o.recursive;
    r.followLinks = o.followLinks;
    r.force = o.force;
    r.extension = extension;
    r.outputFolder = outputFolder;
    // With jobs at 0 the hardware decides; hardware_concurrency may return 0 when it cannot tell,
    // hence the floor of 1.
    r.threads = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    struct stat st;
    if (!o.output.empty() && stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        r.skipFolders.emplace_back(st.st_dev, st.st_ino);  // never convert the outputs again
    *out = dxhost::plan_archive(r);
    return true;
}

bool report_clashes(const dxhost::Report &report, const std::string &reportPath,
                    const std::vector<Job> &jobs, std::string *error) {
    // Matches links and other spellings of one file, such as "a.txt" and "./a.txt"; a path that
    // does not exist yet never matches.
    auto same = [&](const std::string &path) {
        struct stat st;
        return !path.empty() && path != "-" && stat(path.c_str(), &st) == 0 &&
               st.st_dev == report.device() && st.st_ino == report.inode();
    };
    for (const Job &j : jobs) {
        if (same(j.input)) {
            *error = "the report " + reportPath + " is the same file as the input " + j.input;
            return true;
        }
        for (const std::string &out : j.outputs())
            if (same(out)) {
                *error = "the report " + reportPath + " is the same file as the output " + out;
                return true;
            }
    }
    return false;
}

}  // namespace dxconv
