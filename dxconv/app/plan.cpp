/*
 * Planned inputs become jobs with final output names, and the run is refused if writing would
 * overwrite something it reads. plan_jobs picks one of three destinations (standard output, one
 * file, a folder), names the outputs, then has worker threads stat inputs and outputs. Files are
 * compared by device and inode, so links and different spellings of a path are caught. Directories
 * are created last, after the checks have passed.
 */
#include "app/plan.h"

#include "host/archive_rules.h"
#include "host/output_naming.h"
#include "host/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

namespace dxconv {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The usage flag is off here unless asked for, although PlanError itself defaults to on: only a
// badly formed -o should point the user to the help. Success is an empty PlanError, so the message
// must not be empty.
PlanError refuse(std::string message, bool usage = false) {
    return PlanError{std::move(message), usage};
}

// What stands at each input and output, looked at on several threads for a
// large batch (two system calls a file, all before any work).
struct Looked {
    bool inputKnown = false;
    FileKey input{};
};

// The shared counter hands each index to exactly one thread, and a thread writes only to the job
// and the result at its own index, so no lock is needed. The jobs vector must not be resized
// meanwhile, and the outputs must already have their final names.
std::vector<Looked> look_at_all(std::vector<Job> *jobs, unsigned threads) {
    std::vector<Looked> looked(jobs->size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs->size();) {
            Job &job = (*jobs)[i];
            struct stat st;
            const int rc =
                job.input == "-" ? fstat(STDIN_FILENO, &st) : stat(job.input.c_str(), &st);
            if (rc == 0) {
                // One that cannot be looked at now fails in its turn.
                looked[i] = {true, FileKey{st.st_dev, st.st_ino}};
                if (S_ISREG(st.st_mode)) job.size = static_cast<uint64_t>(st.st_size);
            }
            std::string ignored;  // likewise for an output
            if (!job.output.empty()) job.target.look(job.output, &ignored);
            for (FormatTarget &m : job.more) {
                // A copy, because passing the target's own path would hand look() a reference to a
                // string it resets.
                const std::string name = m.target.path;  // look() starts afresh
                m.target.look(name, &ignored);
            }
        }
    };
    // One thread for each started block of 512 jobs, up to the limit: 1000 jobs give 1000 / 512 +
    // 1 = 2. The calling thread is one of them, so a small batch starts none.
    const size_t wanted = std::min<size_t>(threads, jobs->size() / 512 + 1);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < wanted; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
    return looked;
}

std::string same_file_message(const std::string &output, const std::string &input) {
    return dxhost::shown_name(output) + " is the same file as the input " +
           dxhost::shown_name(input) + "; not writing over it";
}

// With --to A,B,C: each job's outputs of the other formats, its output's
// name with their extensions in place of the first format's.
void add_more_formats(const Options &opts, std::vector<Job> *jobs) {
    for (Job &job : *jobs)
        for (Format f : opts.moreFormats) {
            // The new name is derived from job.output, so this must run after the folder has been
            // put in front. opts.format is dereferenced unchecked and must be set whenever
            // moreFormats is not empty.
            FormatTarget t{f, {}};
            t.target.path =
                dxhost::output_in_format(job.output, extension_of(*opts.format), extension_of(f));
            job.more.push_back(std::move(t));
        }
}

}  // namespace

bool is_tree(const Options &opts) { return opts.recursive || !opts.filesFrom.empty(); }

// The answer depends on the disc as well as the command line: with one input, -o out names a file
// unless a directory out already exists, while -o out/ is a folder either way.
bool output_is_one_file(const Options &opts) {
    const std::string &out = opts.output;
    return !is_tree(opts) && opts.inputs.size() == 1 && !out.empty() && out != "-" &&
           out.back() != '/' && !is_directory(out);
}

std::string output_folder(const Options &opts) {
    if (opts.output.empty() || opts.output == "-" || output_is_one_file(opts)) return "";
    std::string dir = opts.output;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

PlanError plan_jobs(const Options &opts, const std::vector<dxhost::PlannedFile> &planned,
                    std::vector<Job> *jobs) {
    jobs->clear();
    for (const dxhost::PlannedFile &p : planned)
        if (p.step == dxhost::PlanStep::Convert) jobs->push_back(Job{p.input, p.output, {}, 0, {}});

    const std::string &out = opts.output;
    // Counts planned inputs rather than jobs, so an input that is not to be converted still counts
    // towards the choice of destination.
    const bool single = planned.size() == 1 && !is_tree(opts);
    const bool wantsDirectory = !out.empty() && out.back() == '/';
    const bool toStdout = single && (out.empty() || out == "-");
    std::string outDir;  // created at the end

    if (toStdout) {
        for (Job &job : *jobs) job.output.clear();
    } else if (output_is_one_file(opts)) {
        for (Job &job : *jobs) job.output = out;
        outDir = dxhost::directory_of(out);
    } else {
        const std::string dir = output_folder(opts);
        struct stat st;
        const bool exists = stat(dir.c_str(), &st) == 0;
        if (exists && !S_ISDIR(st.st_mode)) return refuse("-o " + out + ": not a directory", true);
        if (!exists && !wantsDirectory && !is_tree(opts))
            return refuse("-o " + out +
                              " with several inputs must be an existing directory "
                              "or end in / (to be created)",
                          true);
        for (Job &job : *jobs) job.output = (dir == "/" ? "" : dir) + "/" + job.output;
        outDir = dir;
        add_more_formats(opts, jobs);
    }

    // hardware_concurrency() may return 0 when the number is unknown, hence the minimum of one.
    const unsigned threads =
        opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    const std::vector<Looked> looked = look_at_all(jobs, threads);
    // If two inputs are the same file, emplace keeps the first name, and that is the one a refusal
    // mentions.
    std::map<FileKey, std::string> inputs;
    for (size_t i = 0; i < jobs->size(); ++i)
        if (looked[i].inputKnown) inputs.emplace(looked[i].input, (*jobs)[i].input);

    if (toStdout) {
        // Standard output: a file it is redirected into may be an input.
        struct stat st;
        // Only a regular file is compared; a pipe or terminal on standard output is accepted even
        // if it is also an input.
        if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            auto it = inputs.find(FileKey{st.st_dev, st.st_ino});
            if (it != inputs.end()) return refuse(same_file_message("standard output", it->second));
        }
        return {};
    }
    for (const Job &job : *jobs) {
        std::vector<const dxhost::OutputTarget *> targets{&job.target};
        for (const FormatTarget &m : job.more) targets.push_back(&m.target);
        for (const dxhost::OutputTarget *t : targets) {
            // An output that does not exist yet cannot be one of the inputs.
            if (!t->exists) continue;
            auto it = inputs.find(FileKey{t->st.st_dev, t->st.st_ino});
            if (it != inputs.end()) return refuse(same_file_message(t->path, it->second));
        }
    }
    if (!dxhost::make_directories(outDir))
        return refuse("cannot create the output directory " + outDir + ": " + std::strerror(errno));
    return {};
}

}  // namespace dxconv
