#include "app/batch.h"

#include "app/fd_stream.h"
#include "app/output_file.h"
#include "host/document.h"
#include "host/identify.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace dxconv {

std::string size_text(double bytes) {
    const char *units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int u = 0;
    while (bytes >= 1024 && u < 4) {
        bytes /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u ? "%.1f %s" : "%.0f %s", bytes, units[u]);
    return buf;
}

namespace {

using Clock = std::chrono::steady_clock;

// Why the job on this thread failed, and what it found damaged, for
// JobHooks::finished.
thread_local std::string tFailure;
thread_local std::vector<std::string> tWarnings;

// The shared state of one batch.  stderr is written under the lock so that
// messages and the progress line never interleave.
struct Shared {
    Shared(const dxhost::Module &m, const std::vector<Job> &j, const BatchSettings &s)
        : module(m), jobs(j), settings(s) {
        for (const Job &job : j) plannedBytes += job.size;
    }

    const dxhost::Module &module;
    const std::vector<Job> &jobs;
    const BatchSettings &settings;
    mode_t mode = default_file_mode();
    uint64_t plannedBytes = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<size_t> failed{0};
    std::atomic<uint64_t> bytes{0};  // document bytes passed: each input's size, once
    std::atomic<bool> brokenPipe{false};
    std::mutex lock;
    bool progressShown = false;

    void clear_progress_locked() {
        if (progressShown) std::fputs("\r\033[K", stderr);
        progressShown = false;
    }

    void say(const std::string &file, const std::string &what) {
        std::lock_guard<std::mutex> g(lock);
        clear_progress_locked();
        std::fprintf(stderr, "dxconv: %s: %s\n", file.c_str(), what.c_str());
    }

    bool fail(const std::string &file, const std::string &why) {
        tFailure = why;
        failed.fetch_add(1);
        say(file, why);
        return false;
    }
};

// The document's warnings on stderr; true when they do not fail it.
bool report_warnings(Shared &s, const Job &job, const dxhost::Document &doc) {
    tWarnings = doc.warnings();
    for (const std::string &w : doc.warnings()) s.say(job.input, "warning: " + w);
    if (s.settings.strict && !doc.warnings().empty()) {
        tFailure = "damaged (--strict)";
        s.failed.fetch_add(1);
        return false;
    }
    return true;
}

// Decodes into standard output as the text is made.
bool to_standard_output(Shared &s, const Job &job, dxhost::Document &doc) {
    FdStream out(STDOUT_FILENO);
    auto writer = make_writer(s.settings.format, s.settings.layout, out.stream(), s.settings.paper);
    if (!writer) return s.fail(job.input, format_not_built_message(s.settings.format));
    const bool decoded = doc.decode(*writer);
    const std::string unmade = writer->output_error();
    writer.reset();  // whatever it still holds goes into the stream
    out.stream().flush();
    if (!unmade.empty()) return s.fail(job.input, "cannot write to standard output: " + unmade);
    if (!out.flush()) {
        if (out.error() == EPIPE) {
            // The reader has gone (SIGPIPE is blocked, or it would have
            // ended the process): stop quietly.
            s.brokenPipe = true;
            s.failed.fetch_add(1);
            return false;
        }
        return s.fail(job.input, std::string("cannot write to standard output: ") +
                                     std::strerror(out.error()));
    }
    if (!decoded) return s.fail(job.input, doc.error());
    return report_warnings(s, job, doc);
}

bool to_file(Shared &s, const Job &job, dxhost::Document &doc) {
    std::string why;
    OutputFile out(s.mode);
    if (!out.open(job.target, &why)) return s.fail(job.input, why);
    auto writer = make_writer(s.settings.format, s.settings.layout, out.stream(), s.settings.paper);
    if (!writer) return s.fail(job.input, format_not_built_message(s.settings.format));
    const bool decoded = doc.decode(*writer);
    const std::string unmade = writer->output_error();
    writer.reset();
    // A failed conversion or output leaves the earlier file as it was: the
    // temporary file goes with `out`.
    if (!decoded) return s.fail(job.input, doc.error());
    if (!unmade.empty()) return s.fail(job.input, "cannot write " + job.output + ": " + unmade);
    if (!report_warnings(s, job, doc)) return false;
    if (!out.commit(&why)) return s.fail(job.input, why);
    return true;
}

// Converts one file; false when it failed (already reported).
bool convert_one(Shared &s, const Job &job) {
    std::string why;
    // A stream that is not a DX document is refused from its first bytes.
    const dxhost::FdFile::FirstLook look = s.settings.force ? nullptr : dxhost::first_look_is_dx;
    dxhost::FdFile *file = job.input == "-"
                               ? dxhost::FdFile::spool(dup(STDIN_FILENO), ".", &why, false, look)
                               : dxhost::FdFile::open(job.input, &why, look);
    if (!file) return s.fail(job.input, why);
    dxhost::Document doc(s.module);
    doc.set_force(s.settings.force);
    doc.set_limits(s.settings.limits);
    if (!doc.open(file, job.input)) return s.fail(job.input, doc.error());
    doc.set_progress_counter(&s.bytes);
    const bool ok = job.output.empty() ? to_standard_output(s, job, doc) : to_file(s, job, doc);
    // Whatever the module left unread is passed all the same.
    if (doc.info().size > doc.reached()) s.bytes.fetch_add(doc.info().size - doc.reached());
    return ok;
}

// One job with the hooks around it.
void run_job(Shared &s, const Job &job) {
    JobHooks *hooks = s.settings.hooks;
    if (!hooks) {
        convert_one(s, job);
        return;
    }
    std::string why;
    const auto start = Clock::now();
    tFailure.clear();
    tWarnings.clear();
    JobHooks::Decision d = hooks->prepare(job, &why);
    bool ok = d == JobHooks::Decision::Skip;
    if (d == JobHooks::Decision::Fail)
        s.fail(job.input, why);
    else if (d == JobHooks::Decision::Convert)
        ok = convert_one(s, job);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    hooks->finished(job, d, ok, d == JobHooks::Decision::Skip ? why : tFailure, tWarnings, ms);
}

void worker(Shared &s) {
    for (;;) {
        size_t i = s.next.fetch_add(1);
        if (i >= s.jobs.size() || s.brokenPipe) return;
        run_job(s, s.jobs[i]);
        s.done.fetch_add(1);
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void show_progress(Shared &s, Clock::time_point start) {
    const double secs = seconds_since(start);
    const auto bytes = static_cast<double>(s.bytes.load());
    std::lock_guard<std::mutex> g(s.lock);
    std::string of = s.plannedBytes ? " of " + size_text(static_cast<double>(s.plannedBytes)) : "";
    std::fprintf(stderr, "\r\033[Kdxconv: %zu/%zu files, %s%s, %s/s", s.done.load(), s.jobs.size(),
                 size_text(bytes).c_str(), of.c_str(),
                 size_text(secs > 0 ? bytes / secs : 0).c_str());
    s.progressShown = true;
}

}  // namespace

BatchResult run_batch(const dxhost::Module &module, const std::vector<Job> &jobs,
                      const BatchSettings &settings) {
    Shared s(module, jobs, settings);
    const auto start = Clock::now();
    unsigned n = settings.jobs ? settings.jobs : 1;
    if (n > jobs.size()) n = static_cast<unsigned>(jobs.size());

    std::mutex tickLock;
    std::condition_variable tick;
    bool finished = false;
    std::thread reporter;
    if (settings.progress) {
        reporter = std::thread([&] {
            std::unique_lock<std::mutex> g(tickLock);
            show_progress(s, start);
            while (!tick.wait_for(g, std::chrono::milliseconds(250), [&] { return finished; }))
                show_progress(s, start);
        });
    }

    std::vector<std::thread> workers;
    for (unsigned i = 1; i < n; ++i) workers.emplace_back(worker, std::ref(s));
    worker(s);  // this thread works too
    for (std::thread &t : workers) t.join();

    if (reporter.joinable()) {
        {
            std::lock_guard<std::mutex> g(tickLock);
            finished = true;
        }
        tick.notify_all();
        reporter.join();
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.clear_progress_locked();
    }
    if (settings.summary && !s.brokenPipe) {
        const double secs = seconds_since(start);
        const auto bytes = static_cast<double>(s.bytes.load());
        std::fprintf(
            stderr, "dxconv: %zu of %zu files converted, %zu failed; %s in %.2f s (%s/s)\n",
            s.done.load() - s.failed.load(), jobs.size(), s.failed.load(), size_text(bytes).c_str(),
            secs, size_text(secs > 0 ? bytes / secs : 0).c_str());
    }
    BatchResult r;
    r.failed = s.failed.load();
    r.brokenPipe = s.brokenPipe;
    return r;
}

}  // namespace dxconv
