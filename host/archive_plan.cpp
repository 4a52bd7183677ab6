#include "host/archive_plan.h"

#include "host/identify.h"
#include "host/output_naming.h"
#include "host/tree_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

namespace dxhost {

namespace {

struct Candidate {
    PlannedFile file;
    std::string folder;  // below the output folder, "" or "sub/dir/"
    bool identify = false;
    bool named = false;  // named by the user, not met in a walk
};

std::string folder_of(const std::string &relative) {
    auto slash = relative.rfind('/');
    return slash == std::string::npos ? "" : relative.substr(0, slash + 1);
}

void settle(Candidate &c, PlanStep step, std::string reason) {
    c.file.step = step;
    c.file.reason = std::move(reason);
    c.identify = false;
}

// `below`: the folder the walked root's files go in below the output folder
// ("" for a root named on the command line).
void add_walk(const PlanRequest &r, const std::string &root, const std::string &below,
              std::vector<Candidate> *out) {
    WalkOptions wo;
    wo.followLinks = r.followLinks;
    wo.skip = r.skipFolders;
    std::vector<TreeFile> files;
    std::vector<TreeProblem> problems;
    walk_tree(root, wo, &files, &problems);
    // A problem is a folder or an entry that could not be looked at: a
    // failed input of the report, in the walk's order by name.
    for (const TreeFile &f : files) {
        Candidate c;
        c.file.input = f.path;
        c.folder = below + folder_of(f.relative);
        if (!f.notRegular.empty())
            settle(c, PlanStep::NotDx, f.notRegular);
        else
            c.identify = true;
        out->push_back(std::move(c));
    }
    for (const TreeProblem &p : problems) {
        Candidate c;
        c.file.input = p.path;
        settle(c, PlanStep::Failed, p.reason);
        out->push_back(std::move(c));
    }
    std::stable_sort(
        out->end() - static_cast<long>(files.size() + problems.size()), out->end(),
        [](const Candidate &a, const Candidate &b) { return a.file.input < b.file.input; });
}

void identify_all(std::vector<Candidate> &all, const PlanRequest &r) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < all.size();) {
            Candidate &c = all[i];
            if (!c.identify) continue;
            struct stat st;
            if (stat(c.file.input.c_str(), &st) != 0) {
                settle(c, PlanStep::Failed, std::strerror(errno));
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                settle(c, PlanStep::Failed, "a folder (convert a tree with -r)");
                continue;
            }
            if (!S_ISREG(st.st_mode)) {
                // A FIFO or a device named by the user is read as a stream
                // (and identified as it is read); one met in a walk is no
                // archived document, and reading it could wait for ever.
                if (c.named)
                    c.identify = false;
                else
                    settle(c, PlanStep::NotDx, not_regular_kind(st.st_mode));
                continue;
            }
            const Identity id = identify_file(c.file.input);
            if (id.osError)
                settle(c, PlanStep::Failed, id.reason);  // unreadable is no verdict
            else if (!id.dx && !r.force)
                settle(c, PlanStep::NotDx, "not a DX document (" + id.reason + ")");
        }
    };
    const size_t wanted = std::min<size_t>(std::max(1u, r.threads), all.size() / 64 + 1);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < wanted; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
}

bool is_folder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files that stand where the plan's outputs go.
std::set<std::pair<dev_t, ino_t>> existing_outputs(const std::vector<Candidate> &all,
                                                   const std::string &folder) {
    std::set<std::pair<dev_t, ino_t>> out;
    if (folder.empty()) return out;
    const std::string base = folder == "/" ? "" : folder;
    for (const Candidate &c : all) {
        struct stat st;
        if (c.file.step == PlanStep::Convert &&
            stat((base + "/" + c.file.output).c_str(), &st) == 0)
            out.emplace(st.st_dev, st.st_ino);
    }
    return out;
}

bool is_one_of(const PlannedFile &f, const std::set<std::pair<dev_t, ino_t>> &made) {
    struct stat st;
    return f.step == PlanStep::NotDx && !made.empty() && stat(f.input.c_str(), &st) == 0 &&
           made.count({st.st_dev, st.st_ino});
}

}  // namespace

std::string listed_folder(const std::string &name) {
    if (name.empty() || name[0] == '/') return "";
    std::string folder = folder_of(name);
    std::string kept;
    size_t at = 0;
    while (at < folder.size()) {
        size_t slash = folder.find('/', at);
        const std::string part = folder.substr(at, slash - at);
        if (part == "..") return "";
        if (!part.empty() && part != ".") kept += part + "/";
        at = slash + 1;
    }
    return kept;
}

std::vector<PlannedFile> plan_archive(const PlanRequest &r) {
    std::vector<Candidate> all;
    for (const PlanInput &in : r.inputs) {
        if (r.recursive && in.path != "-" && is_folder(in.path)) {
            add_walk(r, in.path, in.keepFolders ? listed_folder(in.path + "/-") : "", &all);
            continue;
        }
        Candidate c;
        c.file.input = in.path;
        c.folder = in.keepFolders ? listed_folder(in.path) : "";
        c.identify = in.path != "-";  // standard input is identified as it is read
        c.named = true;
        all.push_back(std::move(c));
    }
    identify_all(all, r);

    // Outputs compared (and named in the reasons) as they will be written.
    const std::string below =
        r.outputFolder.empty() || r.outputFolder == "/" ? r.outputFolder : r.outputFolder + "/";
    std::vector<std::string> inputs, outputs;
    for (Candidate &c : all) {
        if (c.file.step == PlanStep::Convert)
            c.file.output = c.folder + output_name(c.file.input, r.extension);
        inputs.push_back(c.file.input);
        outputs.push_back(c.file.output.empty() ? "" : below + c.file.output);
    }
    const std::vector<std::string> clashes = output_collisions(inputs, outputs);
    const std::set<std::pair<dev_t, ino_t>> made = existing_outputs(all, r.outputFolder);
    std::vector<PlannedFile> out;
    out.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (is_one_of(all[i].file, made)) continue;
        PlannedFile f = std::move(all[i].file);
        if (!clashes[i].empty()) {
            f.step = PlanStep::Failed;
            f.reason = clashes[i];
            f.output.clear();
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace dxhost
