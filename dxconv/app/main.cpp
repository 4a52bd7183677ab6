// dxconv: converts DEC DX documents through the filter module.
#include "app/archive_inputs.h"
#include "app/archive_jobs.h"
#include "app/batch.h"
#include "app/info_command.h"
#include "app/options.h"
#include "app/plan.h"
#include "app/report.h"
#include "host/cp437.h"
#include "host/paths.h"
#include "host/identify.h"
#include "host/module.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
// What a shell shows for a program ended by SIGPIPE: the status dxconv
// ends with when standard output's reader has gone.
constexpr int kExitBrokenPipe = 128 + SIGPIPE;

int usage_error(const std::string &why) {
    std::fprintf(stderr, "dxconv: %s\nTry 'dxconv --help' for more information.\n", why.c_str());
    return kExitUsage;
}

// One line per file on standard output: its generation and format name, or
// why it is not a DX document, or what is damaged in it.  A file that cannot
// be read is reported on stderr.  Status 1 when any file is not a DX
// document or cannot be read, or (with --strict) is damaged.
int identify(const std::vector<std::string> &inputs, bool strict) {
    int status = kExitOk;
    for (const std::string &in : inputs) {
        dxhost::Identity id = dxhost::identify_file(in == "-" ? "/dev/stdin" : in);
        if (id.osError) {
            std::fprintf(stderr, "dxconv: %s: %s\n", in.c_str(), id.reason.c_str());
            status = kExitFailed;
        } else if (!id.dx) {
            std::printf("%s: not a DX document (%s)\n", in.c_str(), id.reason.c_str());
            status = kExitFailed;
        } else if (id.damaged) {
            std::printf("%s: %s %s (damaged: %s)\n", in.c_str(), id.generation.c_str(),
                        id.formatName.c_str(), id.reason.c_str());
            if (strict) status = kExitFailed;
        } else {
            std::printf("%s: %s %s\n", in.c_str(), id.generation.c_str(), id.formatName.c_str());
        }
    }
    return status;
}

bool load_module(dxhost::Module &module, const Options &opts) {
    std::string path = opts.modulePath;
    if (path.empty()) {
        const char *env = std::getenv("DXCONV_MODULE");
        if (env && *env) path = env;
    }
    return path.empty() ? module.load_default() : module.load(path);
}

int version(const Options &opts) {
    std::printf("dxconv %s\n", DXCONV_VERSION);
    std::printf("formats: %s\n", built_format_names().c_str());
    for (Format f : all_formats())
        if (!format_built(f)) std::printf("  %s\n", format_not_built_message(f).c_str());
    std::printf("report hashes: %s\n",
                sha256_built() ? "SHA-256" : "not built (install libssl-dev and rebuild)");
    dxhost::Module module;
    if (load_module(module, opts))
        std::printf("module %s: %s\n", module.path().c_str(), module.version_answer().c_str());
    else
        std::printf("module: not loaded (%s)\n", module.error().c_str());
    return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
    Options opts;
    std::string why;
    if (!parse_options(argc, argv, &opts, &why)) return usage_error(why);
    if (opts.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (opts.version) return version(opts);

    // Lists read and folders walked before anything else.
    ExpandedInputs expanded;
    if (!expand_inputs(opts, opts.identify || opts.info, &expanded, &why)) return usage_error(why);
    opts.inputs = std::move(expanded.inputs);
    for (const TreeProblem &p : expanded.problems)
        std::fprintf(stderr, "dxconv: %s: %s\n", p.path.c_str(), p.reason.c_str());
    const int walkStatus = expanded.problems.empty() ? kExitOk : kExitFailed;
    if (opts.identify) return std::max(identify(opts.inputs, opts.strict), walkStatus);

    if (!dxhost::Cp437::instance().error().empty())
        std::fprintf(stderr, "dxconv: warning: %s\n", dxhost::Cp437::instance().error().c_str());

    dxhost::Module module;
    if (!load_module(module, opts)) {
        std::fprintf(stderr, "dxconv: cannot load the filter module: %s\n", module.error().c_str());
        return kExitUsage;
    }
    if (opts.info) return std::max(run_info(module, opts.inputs), walkStatus);

    // Where each output goes, checked before anything is read or written.
    std::vector<Job> jobs;
    PlanError planError = plan_jobs(opts, expanded, &jobs);
    if (!planError.message.empty()) {
        std::fprintf(stderr, "dxconv: %s\n", planError.message.c_str());
        if (planError.usage) std::fputs("Try 'dxconv --help' for more information.\n", stderr);
        return kExitUsage;
    }
    // The report opened (its folders made) before any work.
    Report report;
    if (!opts.reportPath.empty()) {
        if (!make_directories(dxhost::directory_of(opts.reportPath)))
            return usage_error("cannot create the folder of the report " + opts.reportPath + ": " +
                               std::strerror(errno));
        if (!report.open(opts.reportPath, &why)) return usage_error(why);
    }

    uint64_t totalBytes = 0;
    for (const Job &j : jobs) totalBytes += j.size;

    BatchSettings settings;
    const bool tree = opts.recursive || !opts.filesFrom.empty();  // the output is a folder
    settings.format = chosen_format(opts, !tree && jobs.size() == 1 && !jobs[0].output.empty());
    settings.layout = opts.layout;
    settings.paper = opts.paper;
    settings.force = opts.force;
    settings.strict = opts.strict;
    if (opts.maxAmplification > 0) settings.limits.amplification = opts.maxAmplification;
    settings.jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Long work gets a progress line: several files, or one large one.
    const bool longWork = jobs.size() > 1 || totalBytes >= (16u << 20);
    settings.progress = !opts.quiet && longWork && isatty(STDERR_FILENO);
    settings.summary = !opts.quiet && jobs.size() > 1;

    if (report.is_open() && report_clashes(report, opts.reportPath, jobs, &why))
        return usage_error(why);
    ArchiveSettings archive;
    archive.skipExisting = opts.skipExisting;
    archive.update = opts.update;
    archive.makeFolders = !expanded.relativeDir.empty();
    archive.report = report.is_open() ? &report : nullptr;
    ArchiveJobs hooks(archive);
    if (archive.report)
        for (const auto &[path, reason] : expanded.notDx) report_not_dx(report, path, reason);
    settings.hooks = &hooks;

    remove_temporaries_on_signals();
    BatchResult r = run_batch(module, jobs, settings);
    if (r.brokenPipe) return kExitBrokenPipe;
    if (settings.summary && hooks.skipped())
        std::fprintf(stderr, "dxconv: %zu of them skipped, their outputs done already\n",
                     hooks.skipped());
    if (hooks.report_failed() || (report.is_open() && !report.error().empty())) {
        std::fprintf(stderr, "dxconv: %s\n", report.error().c_str());
        return kExitFailed;
    }
    return r.failed || walkStatus ? kExitFailed : kExitOk;
}
