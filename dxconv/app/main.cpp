// dxconv: converts DEC DX documents through the filter module.
#include "app/batch.h"
#include "app/options.h"
#include "app/plan.h"
#include "host/cp437.h"
#include "host/identify.h"
#include "host/module.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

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

int usageError(const std::string &why) {
    std::fprintf(stderr, "dxconv: %s\nTry 'dxconv --help' for more information.\n", why.c_str());
    return kExitUsage;
}

// One line per file on standard output: its generation and format name, or
// why it is not a DX document.  A file that cannot be read is reported on
// stderr.  Status 1 when any file is not a DX document or cannot be read.
int identify(const std::vector<std::string> &inputs) {
    int status = kExitOk;
    for (const std::string &in : inputs) {
        dxhost::Identity id = dxhost::identifyFile(in == "-" ? "/dev/stdin" : in);
        if (id.osError) {
            std::fprintf(stderr, "dxconv: %s: %s\n", in.c_str(), id.reason.c_str());
            status = kExitFailed;
        } else if (!id.dx) {
            std::printf("%s: not a DX document (%s)\n", in.c_str(), id.reason.c_str());
            status = kExitFailed;
        } else {
            std::printf("%s: %s %s\n", in.c_str(), id.generation.c_str(), id.formatName.c_str());
        }
    }
    return status;
}

bool loadModule(dxhost::Module &module, const Options &opts) {
    std::string path = opts.modulePath;
    if (path.empty()) {
        const char *env = std::getenv("DXCONV_MODULE");
        if (env && *env)
            path = env;
    }
    return path.empty() ? module.loadDefault() : module.load(path);
}

int version(const Options &opts) {
    std::printf("dxconv %s\n", DXCONV_VERSION);
    dxhost::Module module;
    if (loadModule(module, opts))
        std::printf("module %s: %s\n", module.path().c_str(), module.versionAnswer().c_str());
    else
        std::printf("module: not loaded (%s)\n", module.error().c_str());
    return kExitOk;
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
    if (opts.version)
        return version(opts);
    if (opts.identify)
        return identify(opts.inputs);

    // Where each output goes, checked before anything is read or written.
    std::vector<Job> jobs;
    PlanError planError = planJobs(opts, &jobs);
    if (!planError.message.empty()) {
        std::fprintf(stderr, "dxconv: %s\n", planError.message.c_str());
        if (planError.usage)
            std::fputs("Try 'dxconv --help' for more information.\n", stderr);
        return kExitUsage;
    }

    if (!dxhost::Cp437::instance().error().empty())
        std::fprintf(stderr, "dxconv: warning: %s\n", dxhost::Cp437::instance().error().c_str());

    dxhost::Module module;
    if (!loadModule(module, opts)) {
        std::fprintf(stderr, "dxconv: cannot load the filter module: %s\n",
                     module.error().c_str());
        return kExitUsage;
    }

    uint64_t totalBytes = 0;
    for (const Job &j : jobs)
        totalBytes += j.size;

    BatchSettings settings;
    settings.format = chosenFormat(opts, jobs.size() == 1 && !jobs[0].output.empty());
    settings.layout = opts.layout;
    settings.force = opts.force;
    settings.strict = opts.strict;
    if (opts.maxAmplification > 0)
        settings.limits.amplification = opts.maxAmplification;
    settings.jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Long work gets a progress line: several files, or one large one.
    const bool longWork = jobs.size() > 1 || totalBytes >= (16u << 20);
    settings.progress = !opts.quiet && longWork && isatty(STDERR_FILENO);
    settings.summary = !opts.quiet && jobs.size() > 1;

    removeTemporariesOnSignals();
    BatchResult r = runBatch(module, jobs, settings);
    if (r.brokenPipe)
        return kExitBrokenPipe;
    return r.failed ? kExitFailed : kExitOk;
}
