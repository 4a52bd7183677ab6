// dxconv: converts DEC DX documents through the filter module.
#include "app/archive_inputs.h"
#include "app/batch.h"
#include "app/info_command.h"
#include "app/options.h"
#include "app/plan.h"
#include "host/archive_rules.h"
#include "host/cp437.h"
#include "host/identify.h"
#include "host/module.h"
#include "host/module_lookup.h"
#include "host/paths.h"
#include "host/report.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
int identify(const std::vector<std::string> &inputs, bool nulSeparated, bool strict) {
    int status = kExitOk;
    const char end = nulSeparated ? '\0' : '\n';
    for (const std::string &in : inputs) {
        dxhost::Identity id = dxhost::identify_file(in == "-" ? "/dev/stdin" : in);
        // With -0 the name is written as it is, ended by a NUL; else escaped
        // so that one name stays one line.
        const std::string name = nulSeparated ? in : dxhost::shown_name(in);
        if (id.osError) {
            std::fprintf(stderr, "dxconv: %s: %s\n", dxhost::shown_name(in).c_str(),
                         id.reason.c_str());
            status = kExitFailed;
        } else if (!id.dx) {
            std::printf("%s: not a DX document (%s)%c", name.c_str(), id.reason.c_str(), end);
            status = kExitFailed;
        } else if (id.damaged) {
            std::printf("%s: %s %s (damaged: %s)%c", name.c_str(), id.generation.c_str(),
                        id.formatName.c_str(), id.reason.c_str(), end);
            if (strict) status = kExitFailed;
        } else {
            std::printf("%s: %s %s%c", name.c_str(), id.generation.c_str(), id.formatName.c_str(),
                        end);
        }
    }
    return status;
}

// Whether a file name has an extension: a dot in its base name after the
// first character.
bool has_extension(const std::string &path) {
    const std::string base = dxhost::base_name(path);
    const size_t dot = base.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < base.size();
}

bool load_module(dxhost::Module &module, const Options &opts) {
    return dxhost::load_module(
        module, dxhost::choose_module(opts.modulePath, dxhost::program_module_search()));
}

int version(const Options &opts) {
    std::printf("dxconv %s\n", DXCONV_VERSION);
    std::printf("formats: %s\n", built_format_names().c_str());
    for (Format f : all_formats())
        if (!format_built(f)) std::printf("  %s\n", format_not_built_message(f).c_str());
    std::printf("report hashes: %s\n",
                dxhost::sha256_built() ? "SHA-256" : "not built (install libssl-dev and rebuild)");
    dxhost::Module module;
    if (load_module(module, opts))
        std::printf("module %s: %s\n", module.path().c_str(), module.version_answer().c_str());
    else
        std::printf("module: not loaded (%s)\n", module.error().c_str());
    return kExitOk;
}

// A run that converts: the plan, the jobs, the report, the batch.
int convert(const Options &opts) {
    std::string why;
    const Format format = chosen_format(opts, output_is_one_file(opts));
    const bool toStdout = !output_is_one_file(opts) && output_folder(opts).empty();
    if (toStdout && is_binary(format) && opts.output != "-" && isatty(STDOUT_FILENO))
        return usage_error(std::string(name_of(format)) +
                           " output is binary and standard output is a terminal; "
                           "redirect it, or write it with -o FILE (-o - to insist)");

    std::vector<dxhost::PlannedFile> planned;
    if (!plan_inputs(opts, extension_of(format), output_folder(opts), &planned, &why))
        return usage_error(why);

    if (!dxhost::Cp437::instance().error().empty())
        std::fprintf(stderr, "dxconv: warning: %s\n", dxhost::Cp437::instance().error().c_str());
    dxhost::Module module;
    if (!load_module(module, opts)) {
        std::fprintf(stderr, "dxconv: cannot load the filter module: %s\n", module.error().c_str());
        return kExitUsage;
    }

    // Where each output goes, checked before anything is read or written.
    std::vector<Job> jobs;
    PlanError planError = plan_jobs(opts, planned, &jobs);
    if (!planError.message.empty()) {
        std::fprintf(stderr, "dxconv: %s\n", planError.message.c_str());
        if (planError.usage) std::fputs("Try 'dxconv --help' for more information.\n", stderr);
        return kExitUsage;
    }
    if (!opts.format && output_is_one_file(opts) && !format_for_file_name(opts.output) &&
        has_extension(opts.output))
        return usage_error("-o " + opts.output + ": the extension names no format (" +
                           format_names() + "); say the format with --to");
    // The report opened (its folders made) before any work.
    dxhost::Report report;
    std::map<std::string, dxhost::RecordedHashes> recorded;
    if (!opts.reportPath.empty()) {
        if (!dxhost::make_directories(dxhost::directory_of(opts.reportPath)))
            return usage_error("cannot create the folder of the report " + opts.reportPath + ": " +
                               std::strerror(errno));
        recorded = dxhost::recorded_hashes(opts.reportPath);
        if (!report.open(opts.reportPath, &why)) return usage_error(why);
        if (report_clashes(report, opts.reportPath, jobs, &why)) return usage_error(why);
    }
    const auto start = std::chrono::steady_clock::now();
    struct timespec runStart {};
    clock_gettime(CLOCK_REALTIME, &runStart);

    // What earlier runs killed in their stride left in the folders written to.
    std::vector<std::string> outputs;
    for (const Job &j : jobs)
        for (const std::string &out : j.outputs()) outputs.push_back(out);
    // Said even with -q: files were removed.
    for (const std::string &t : dxhost::remove_stale_temporaries(outputs, runStart))
        std::fprintf(stderr, "dxconv: removed %s, a temporary file left by an earlier run\n",
                     dxhost::shown_name(t).c_str());

    dxhost::RunLog log(report.is_open() ? &report : nullptr);
    std::atomic<bool> reportFailed{false};
    // The inputs the plan settled: not DX, unreadable, colliding outputs.
    for (const dxhost::PlannedFile &p : planned) {
        if (p.step == dxhost::PlanStep::Convert) continue;
        dxhost::ReportEntry e = settled_entry(p);
        std::fprintf(stderr, "dxconv: %s: %s\n", dxhost::shown_name(p.input).c_str(),
                     dxhost::shown_name(p.reason).c_str());
        if (!log.add(e)) reportFailed = true;
    }

    uint64_t totalBytes = 0;
    for (const Job &j : jobs) totalBytes += j.size;
    BatchSettings settings;
    settings.convert.format = format;
    settings.convert.layout = opts.layout;
    settings.convert.paper = opts.paper;
    settings.convert.force = opts.force;
    settings.convert.strict = opts.strict;
    if (opts.maxAmplification > 0) settings.convert.limits.amplification = opts.maxAmplification;
    settings.convert.skip.skipExisting = opts.skipExisting;
    settings.convert.skip.update = opts.update;
    settings.convert.makeFolders = is_tree(opts);
    settings.convert.mode = dxhost::default_file_mode();
    settings.convert.recorded = &recorded;
    settings.convert.hashes = report.is_open();
    settings.jobs = opts.jobs ? opts.jobs : std::max(1u, std::thread::hardware_concurrency());
    // Long work gets a progress line: several files, or one large one.
    const bool longWork = jobs.size() > 1 || totalBytes >= (16u << 20);
    settings.progress = !opts.quiet && longWork && isatty(STDERR_FILENO);
    settings.finished = [&](const dxhost::ReportEntry &e) {
        if (!log.add(e)) reportFailed = true;
    };

    dxhost::remove_temporaries_on_signals();
    BatchResult r = run_batch(module, jobs, settings);
    if (r.brokenPipe) return kExitBrokenPipe;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!log.finish(ms)) reportFailed = true;
    const dxhost::RunCounts c = log.counts();
    if (!opts.quiet && planned.size() > 1)
        std::fprintf(
            stderr,
            "dxconv: %llu files: %llu converted, %llu skipped, %llu not DX, %llu damaged, "
            "%llu failed; %s in %.2f s (%s/s)\n",
            static_cast<unsigned long long>(c.inputs()),
            static_cast<unsigned long long>(c.converted),
            static_cast<unsigned long long>(c.skipped), static_cast<unsigned long long>(c.notDx),
            static_cast<unsigned long long>(c.damaged), static_cast<unsigned long long>(c.failed),
            size_text(static_cast<double>(r.bytes)).c_str(), r.seconds,
            size_text(r.seconds > 0 ? static_cast<double>(r.bytes) / r.seconds : 0).c_str());
    if (reportFailed) {
        std::fprintf(stderr, "dxconv: %s\n", report.error().c_str());
        return kExitFailed;
    }
    return c.notDx || c.failed ? kExitFailed : kExitOk;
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

    if (opts.identify || opts.info) {
        ListedInputs listed;
        if (!list_inputs(opts, &listed, &why)) return usage_error(why);
        for (const dxhost::TreeProblem &p : listed.problems)
            std::fprintf(stderr, "dxconv: %s: %s\n", dxhost::shown_name(p.path).c_str(),
                         dxhost::shown_name(p.reason).c_str());
        const int walkStatus = listed.problems.empty() ? kExitOk : kExitFailed;
        if (opts.identify)
            return std::max(identify(listed.inputs, opts.nulSeparated, opts.strict), walkStatus);
        dxhost::Module module;
        if (!load_module(module, opts)) {
            std::fprintf(stderr, "dxconv: cannot load the filter module: %s\n",
                         module.error().c_str());
            return kExitUsage;
        }
        return std::max(run_info(module, listed.inputs, opts.csv), walkStatus);
    }
    return convert(opts);
}
