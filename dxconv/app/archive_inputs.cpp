#include "app/archive_inputs.h"

#include "app/files_from.h"
#include "host/identify.h"

#include <sys/stat.h>

namespace dxconv {

namespace {

std::string folder_of(const std::string &relative) {
    auto slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash + 1);
}

void walk(const Options &o, const std::string &root, bool keepNotDx, ExpandedInputs *out) {
    dxhost::WalkOptions wo;
    wo.followLinks = o.followLinks;
    struct stat st;
    if (!o.output.empty() && stat(o.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        wo.skip.emplace_back(st.st_dev, st.st_ino);  // never convert the outputs again
    std::vector<dxhost::TreeFile> files;
    dxhost::walk_tree(root, wo, &files, &out->problems);
    for (const dxhost::TreeFile &f : files) {
        if (!keepNotDx) {
            if (!f.notRegular.empty()) {
                out->notDx.emplace_back(f.path, f.notRegular);
                continue;
            }
            dxhost::Identity id = dxhost::identify_file(f.path);
            if (!id.dx) {
                out->notDx.emplace_back(f.path, id.reason);
                continue;
            }
        }
        out->relativeDir[f.path] = folder_of(f.relative);
        out->inputs.push_back(f.path);
    }
}

bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool expand_inputs(const Options &o, bool keepNotDx, ExpandedInputs *out, std::string *error) {
    std::vector<std::string> named = o.inputs;
    if (!o.filesFrom.empty()) {
        for (const std::string &in : named)
            if (in == "-" && o.filesFrom == "-") {
                *error = "standard input cannot be both the list and an input";
                return false;
            }
        if (!read_files_from(o.filesFrom, o.nulSeparated, &named, error)) return false;
    }
    for (const std::string &in : named) {
        if (o.recursive && in != "-" && is_folder(in))
            walk(o, in, keepNotDx, out);
        else
            out->inputs.push_back(in);
    }
    return true;
}

std::string relative_dir_of(const ExpandedInputs &in, const std::string &input) {
    auto it = in.relativeDir.find(input);
    return it == in.relativeDir.end() ? "" : it->second;
}

bool report_clashes(const Report &report, const std::string &reportPath,
                    const std::vector<Job> &jobs, std::string *error) {
    auto same = [&](const std::string &path) {
        struct stat st;
        return !path.empty() && path != "-" && stat(path.c_str(), &st) == 0 &&
               st.st_dev == report.device() && st.st_ino == report.inode();
    };
    for (const Job &j : jobs) {
        for (const std::string *p : {&j.input, &j.output})
            if (same(*p)) {
                *error = "the report " + reportPath + " is the same file as " +
                         (p == &j.input ? "the input " : "the output ") + *p;
                return true;
            }
    }
    return false;
}

}  // namespace dxconv
