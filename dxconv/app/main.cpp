// dxconv: converts DEC DX documents through the filter module.
#include "app/batch.h"
#include "app/output_file.h"
#include "app/options.h"
#include "host/cp437.h"
#include "host/document.h"
#include "host/identify.h"
#include "host/module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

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

// One line per file on standard output: its generation and format name, or
// why it is not a DX document.  A file that cannot be read is reported on
// stderr.  Status 1 when any file is not a DX document or cannot be read.
int identify(const std::vector<std::string> &inputs) {
    int status = kExitOk;
    for (const std::string &in : inputs) {
        dxhost::Identity id = dxhost::identifyFile(in);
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

    if (opts.identify)
        return identify(opts.inputs);

    // Where each output goes.
    std::vector<Job> jobs;
    // A name ending in '/' is a directory, wanted even for one input.
    const bool wantsDirectory = !opts.output.empty() && opts.output.back() == '/';
    if (opts.inputs.size() == 1 && !wantsDirectory && !isDirectory(opts.output)) {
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
            std::string name = outputName(in, opts.format);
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
    settings.jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Long work gets a progress line: several files, or one large one.
    const bool longWork = jobs.size() > 1 || totalBytes >= (16u << 20);
    settings.progress = !opts.quiet && longWork && isatty(STDERR_FILENO);
    settings.summary = !opts.quiet && jobs.size() > 1;

    removeTemporariesOnSignals();
    size_t failed = runBatch(module, jobs, settings);
    return failed ? kExitFailed : kExitOk;
}
