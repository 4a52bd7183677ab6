// dxconv: converts DEC DX documents through the filter module.
#include "app/archive_inputs.h"
#include "app/archive_jobs.h"
#include "app/batch.h"
#include "app/info_command.h"
#include "app/output_file.h"
#include "app/options.h"
#include "host/cp437.h"
#include "host/document.h"
#include "host/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#ifndef DXCONV_VERSION
#define DXCONV_VERSION "0"
#endif

namespace {

using namespace dxconv;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int usageError(const std::string &why) {
    std::fprintf(stderr, "dxconv: %s\nTry 'dxconv --help' for more information.\n", why.c_str());
    return kExitUsage;
}

bool isDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string baseName(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "dir/letter.dx" -> "letter.<ext>"
std::string outputName(const std::string &input, Format f) {
    std::string base = baseName(input);
    auto dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base + "." + extensionOf(f);
}

int identify(const dxhost::Module &module, const std::vector<std::string> &inputs) {
    int status = kExitOk;
    for (const std::string &in : inputs) {
        dxhost::Document doc(module);
        if (!doc.open(in)) {
            std::fprintf(stderr, "dxconv: %s: %s\n", in.c_str(), doc.error().c_str());
            status = kExitFailed;
            continue;
        }
        const auto &info = doc.info();
        std::printf("%s: %s %s\n", in.c_str(),
                    info.generation.empty() ? "?" : info.generation.c_str(),
                    info.formatName.c_str());
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    Options opts;
    std::string why;
    if (!parseOptions(argc, argv, &opts, &why))
        return usageError(why);
    if (opts.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (opts.version) {
        std::printf("dxconv %s\n", DXCONV_VERSION);
        return kExitOk;
    }

    if (!dxhost::Cp437::instance().error().empty())
        std::fprintf(stderr, "dxconv: warning: %s\n", dxhost::Cp437::instance().error().c_str());

    dxhost::Module module;
    std::string modulePath = opts.modulePath;
    if (modulePath.empty()) {
        const char *env = std::getenv("DXCONV_MODULE");
        if (env && *env)
            modulePath = env;
    }
    if (modulePath.empty() ? !module.loadDefault() : !module.load(modulePath)) {
        std::fprintf(stderr, "dxconv: cannot load the filter module: %s\n",
                     module.error().c_str());
        return kExitUsage;
    }

    // Lists read and folders walked; the report opened before any work.
    ExpandedInputs expanded;
    if (!expandInputs(opts, opts.identify || opts.info, &expanded, &why))
        return usageError(why);
    opts.inputs = std::move(expanded.inputs);
    for (const TreeProblem &p : expanded.problems)
        std::fprintf(stderr, "dxconv: %s: %s\n", p.path.c_str(), p.reason.c_str());
    const int walkStatus = expanded.problems.empty() ? kExitOk : kExitFailed;
    if (opts.info)
        return std::max(runInfo(module, opts.inputs), walkStatus);
    Report report;
    if (!opts.reportPath.empty() && !report.open(opts.reportPath, &why))
        return usageError(why);

    if (opts.identify)
        return std::max(identify(module, opts.inputs), walkStatus);

    // Where each output goes.
    std::vector<Job> jobs;
    // A name ending in '/' is a directory, wanted even for one input.
    const bool wantsDirectory = !opts.output.empty() && opts.output.back() == '/';
    const bool manyInputs = opts.recursive || !opts.filesFrom.empty();
    if (opts.inputs.size() == 1 && !manyInputs && !wantsDirectory && !isDirectory(opts.output)) {
        jobs.push_back({opts.inputs[0], opts.output});
    } else {
        std::string dir = opts.output;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (!isDirectory(dir) && mkdir(dir.c_str(), 0777) != 0)
            return usageError("cannot use " + dir + " as the output directory: " +
                              std::strerror(errno));
        std::map<std::string, std::string> taken;
        for (const std::string &in : opts.inputs) {
            std::string name = relativeDirOf(expanded, in) + outputName(in, opts.format);
            auto [it, fresh] = taken.emplace(name, in);
            if (!fresh)
                return usageError(in + " and " + it->second + " would both be written to " +
                                  dir + "/" + name);
            jobs.push_back({in, dir + "/" + name});
        }
    }

    uint64_t totalBytes = 0;
    for (const Job &j : jobs) {
        struct stat st;
        if (stat(j.input.c_str(), &st) == 0)
            totalBytes += static_cast<uint64_t>(st.st_size);
    }

    BatchSettings settings;
    settings.format = opts.format;
    settings.layout = opts.layout;
    settings.paper = opts.paper;
    settings.jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Long work gets a progress line: several files, or one large one.
    const bool longWork = jobs.size() > 1 || totalBytes >= (16u << 20);
    settings.progress = !opts.quiet && longWork && isatty(STDERR_FILENO);
    settings.summary = !opts.quiet && jobs.size() > 1;

    if (report.isOpen() && reportClashes(report, opts.reportPath, jobs, &why))
        return usageError(why);
    ArchiveSettings archive;
    archive.skipExisting = opts.skipExisting;
    archive.update = opts.update;
    archive.makeFolders = !expanded.relativeDir.empty();
    archive.report = report.isOpen() ? &report : nullptr;
    ArchiveJobs hooks(archive);
    if (archive.report)
        for (const auto &[path, reason] : expanded.notDx)
            reportNotDx(report, path, reason);
    settings.hooks = &hooks;

    removeTemporariesOnSignals();
    size_t failed = runBatch(module, jobs, settings);
    if (settings.summary && hooks.skipped())
        std::fprintf(stderr, "dxconv: %zu of them skipped, their outputs done already\n",
                     hooks.skipped());
    if (hooks.reportFailed() || (report.isOpen() && !report.error().empty())) {
        std::fprintf(stderr, "dxconv: %s\n", report.error().c_str());
        return kExitFailed;
    }
    return failed || walkStatus ? kExitFailed : kExitOk;
}
