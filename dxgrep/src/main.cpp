// dxgrep: searches DEC DX documents, and indexes them for full-text search.
#include "file_search.h"
#include "index_build.h"
#include "index_query.h"
#include "index_shard.h"
#include "options.h"

#include "host/module.h"
#include "host/module_lookup.h"
#include "host/tree_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#ifndef DXGREP_VERSION
#define DXGREP_VERSION "0"
#endif

namespace {

using namespace dxgrep;

constexpr int kExitMatch = 0;
constexpr int kExitNoMatch = 1;
constexpr int kExitError = 2;

int usage_error(const std::string &why) {
    std::fprintf(stderr, "dxgrep: %s\nTry 'dxgrep --help' for more information.\n", why.c_str());
    return kExitError;
}

bool load_module(dxhost::Module &module, const Options &o) {
    return dxhost::load_module(
        module, dxhost::choose_module(o.modulePath, dxhost::program_module_search()));
}

// A file to search: where it is and what it is called in the output.
struct Input {
    std::string path;
    std::string shown;
};

// The operands, folders walked through in their fixed order.  Problems of
// the walk (a folder that cannot be read) are errors.
std::vector<Input> expand(const Options &o, bool *problems) {
    std::vector<Input> inputs;
    std::vector<std::string> paths = o.paths;
    if (paths.empty()) paths.push_back(isatty(STDIN_FILENO) ? "." : "-");
    for (const std::string &p : paths) {
        if (p == "-") {
            inputs.push_back({"-", "(standard input)"});
            continue;
        }
        std::vector<dxhost::TreeFile> files;
        std::vector<dxhost::TreeProblem> trouble;
        dxhost::WalkOptions wo;
        wo.followLinks = o.followLinks;
        dxhost::walk_tree(p, wo, &files, &trouble);
        for (const dxhost::TreeProblem &t : trouble) {
            std::fprintf(stderr, "dxgrep: %s: %s\n", t.path.c_str(), t.reason.c_str());
            *problems = true;
        }
        for (const dxhost::TreeFile &f : files) {
            // Only a FIFO or a device named on the command line is read;
            // in a tree they are passed over, like other files that are
            // not documents.
            if (!f.notRegular.empty() && f.path != p) {
                if (o.verbose)
                    std::fprintf(stderr, "dxgrep: %s: passed over: %s\n", f.path.c_str(),
                                 f.notRegular.c_str());
                continue;
            }
            std::string shown = f.path;
            if (shown.rfind("./", 0) == 0 && p == ".") shown = shown.substr(2);
            inputs.push_back({f.path, shown});
        }
    }
    return inputs;
}

bool is_folder(const std::string &p) {
    struct stat st;
    return p != "-" && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(const std::string &s, FILE *f) {
    return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

int search(const Options &o, const dxhost::Module &module) {
    Matcher matcher;
    std::string why;
    if (!matcher.compile(o.patterns, o.match, &why)) return usage_error(why);

    bool problems = false;
    const std::vector<Input> inputs = expand(o, &problems);

    SearchSettings s;
    s.matcher = &matcher;
    s.invert = o.invert;
    s.onlyMatching = o.onlyMatching;
    s.count = o.count;
    s.filesWithMatches = o.filesWithMatches;
    s.filesWithout = o.filesWithout;
    s.quiet = o.quiet;
    s.verbose = o.verbose;
    s.maxCount = o.maxCount;
    s.after = o.after;
    s.before = o.before;
    std::atomic<bool> done{false};
    s.done = &done;
    s.style.json = o.json;
    s.style.nul = o.nul;
    s.style.numbers = o.numbers;
    bool several = o.paths.size() > 1 || o.paths.empty();
    for (const std::string &p : o.paths) several = several || is_folder(p);
    if (o.paths.empty() && !isatty(STDIN_FILENO)) several = false;  // standard input alone
    s.style.withFilename = o.withFilename < 0 ? several : o.withFilename == 1;
    const char *noColor = std::getenv("NO_COLOR");
    s.style.color =
        !o.json && (o.color == Color::Always ||
                    (o.color == Color::Auto && isatty(STDOUT_FILENO) && !(noColor && *noColor)));

    // Files are searched side by side and printed whole, in the order of
    // the inputs, as soon as every file before them is printed.
    const unsigned threads =
        std::max(1u, std::min<unsigned>(o.threads ? o.threads : std::thread::hardware_concurrency(),
                                        static_cast<unsigned>(std::max<size_t>(inputs.size(), 1))));
    std::vector<std::optional<FileResult>> results(inputs.size());
    std::mutex mu;
    std::condition_variable ready;
    // Each thread takes a few inputs at a time and hands their results
    // over together; the printing thread is woken only by the results of
    // the input it waits for, so that thousands of small files cost a
    // wake-up every few files, not one each.  The runs are short enough
    // that no thread is left with much at the end.
    const size_t run = std::clamp<size_t>(inputs.size() / (threads * 16), 1, 8);
    std::atomic<size_t> next{0};
    std::atomic<size_t> awaited{0};
    auto work = [&]() {
        std::vector<FileResult> done_here;
        for (;;) {
            const size_t first = next.fetch_add(run);
            if (first >= inputs.size()) return;
            const size_t last = std::min(inputs.size(), first + run);
            done_here.assign(last - first, FileResult{});
            for (size_t i = first; i < last; ++i) {
                FileResult &r = done_here[i - first];
                if (!done.load()) r = search_file(module, inputs[i].path, inputs[i].shown, s);
                if (o.quiet && r.selected) done.store(true);
            }
            std::lock_guard<std::mutex> lock(mu);
            for (size_t i = first; i < last; ++i) results[i] = std::move(done_here[i - first]);
            const size_t waiting = awaited.load();
            if (waiting >= first && waiting < last) ready.notify_one();
        }
    };
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

    bool selected = false, failed = problems, outputFailed = false;
    SearchStats total;
    for (size_t i = 0; i < inputs.size(); ++i) {
        FileResult r;
        {
            std::unique_lock<std::mutex> lock(mu);
            awaited.store(i);
            ready.wait(lock, [&] { return results[i].has_value(); });
            r = std::move(*results[i]);
            results[i].reset();
        }
        selected = selected || r.selected;
        failed = failed || r.failed;
        total.add(r.stats);
        if (!write_all(r.messages, stderr)) outputFailed = true;
        if (!outputFailed && !write_all(r.out, stdout)) outputFailed = true;
        if (outputFailed) done.store(true);
    }
    for (std::thread &t : pool) t.join();
    if (o.json) {
        total.nanos = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now() - started)
                                                .count());
        const std::string summary =
            "{\"type\":\"summary\",\"data\":{\"elapsed_total\":" + json_elapsed(total.nanos) +
            ",\"stats\":" + json_stats(total) + "}}\n";
        if (!write_all(summary, stdout)) outputFailed = true;
    }
    if (std::fflush(stdout) != 0) outputFailed = true;
    if (outputFailed) {
        std::fprintf(stderr, "dxgrep: cannot write the output: %s\n", std::strerror(errno));
        return kExitError;
    }
    if (o.quiet && selected) return kExitMatch;
    if (failed) return kExitError;
    return selected ? kExitMatch : kExitNoMatch;
}

}  // namespace

int main(int argc, char **argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");  // letters' cases for -S
    Options o;
    std::string why;
    if (!parse_options(argc, argv, &o, &why)) return usage_error(why);
    if (o.help) {
        std::fputs(kUsage, stdout);
        return kExitMatch;
    }
    if (o.json && (o.count || o.filesWithMatches || o.filesWithout))
        return usage_error("--json cannot be combined with -c, -l or -L");
    dxhost::Module module;
    const bool loaded = load_module(module, o);
    if (o.version) {
        std::printf("dxgrep %s\n", DXGREP_VERSION);
        if (loaded)
            std::printf("module %s: %s\n", module.path().c_str(), module.version_answer().c_str());
        else
            std::printf("module: not loaded (%s)\n", module.error().c_str());
        return kExitMatch;
    }
    if (!loaded) {
        std::fprintf(stderr, "dxgrep: cannot load the filter module: %s\n", module.error().c_str());
        return kExitError;
    }
    // A closed pipe on standard output ends the run quietly.
    std::signal(SIGPIPE, SIG_DFL);
    if (!o.shardPath.empty()) return write_shard(o, module);
    if (!o.indexDb.empty() && o.toRead) return list_to_read(o, module);
    if (!o.indexDb.empty()) return build_index(o, module);
    if (!o.inDb.empty()) return query_index(o, module);
    return search(o, module);
}
