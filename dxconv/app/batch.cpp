#include "app/batch.h"

#include "app/memory_output.h"
#include "app/output_file.h"
#include "host/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace dxconv {

namespace {

using Clock = std::chrono::steady_clock;

// Why the job on this thread failed, for JobHooks::finished.
thread_local std::string tFailure;

std::string sizeText(double bytes) {
    const char *units[] = {"B", "KiB", "MiB", "GiB"};
    int u = 0;
    while (bytes >= 1024 && u < 3) {
        bytes /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u ? "%.1f %s" : "%.0f %s", bytes, units[u]);
    return buf;
}

// The shared state of one batch.  stderr is written under the lock so that
// messages and the progress line never interleave.
struct Shared {
    Shared(const dxhost::Module &m, const std::vector<Job> &j, const BatchSettings &s)
        : module(m), jobs(j), settings(s) {}

    const dxhost::Module &module;
    const std::vector<Job> &jobs;
    const BatchSettings &settings;
    mode_t mode = defaultFileMode();
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<size_t> failed{0};
    std::atomic<uint64_t> bytes{0};
    std::mutex lock;
    bool progressShown = false;

    void clearProgressLocked() {
        if (progressShown)
            std::fputs("\r\033[K", stderr);
        progressShown = false;
    }

    void fail(const std::string &file, const std::string &why) {
        tFailure = why;
        failed.fetch_add(1);
        std::lock_guard<std::mutex> g(lock);
        clearProgressLocked();
        std::fprintf(stderr, "dxconv: %s: %s\n", file.c_str(), why.c_str());
    }
};

// Converts one file; false when it failed (already reported).
bool convertOne(Shared &s, const Job &job) {
    dxhost::Document doc(s.module);
    if (!doc.open(job.input)) {
        s.fail(job.input, doc.error());
        return false;
    }
    doc.setReadCounter(&s.bytes);

    std::string why;
    if (job.output.empty()) {
        // Standard output gets the document only once it is complete.
        MemoryOutput buffer;
        auto writer = makeWriter(s.settings.format, s.settings.layout, buffer.stream(),
                                 s.settings.paper);
        if (!doc.decode(*writer)) {
            s.fail(job.input, doc.error());
            return false;
        }
        if (!buffer.stream()) {
            s.fail(job.input, "out of memory");
            return false;
        }
        if (!buffer.writeTo(stdout)) {
            s.fail(job.input, "cannot write to standard output");
            return false;
        }
        return true;
    }

    OutputFile out(s.mode);
    if (!out.open(job.output, &why)) {
        s.fail(job.input, why);
        return false;
    }
    auto writer = makeWriter(s.settings.format, s.settings.layout, out.stream(), s.settings.paper);
    if (!doc.decode(*writer)) {
        s.fail(job.input, doc.error());
        return false; // the temporary file goes with `out`
    }
    if (!out.commit(&why)) {
        s.fail(job.input, why);
        return false;
    }
    return true;
}

// One job with the hooks around it.
void runJob(Shared &s, const Job &job) {
    JobHooks *hooks = s.settings.hooks;
    if (!hooks) {
        convertOne(s, job);
        return;
    }
    std::string why;
    const auto start = Clock::now();
    tFailure.clear();
    JobHooks::Decision d = hooks->prepare(job, &why);
    bool ok = d == JobHooks::Decision::Skip;
    if (d == JobHooks::Decision::Fail)
        s.fail(job.input, why);
    else if (d == JobHooks::Decision::Convert)
        ok = convertOne(s, job);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    hooks->finished(job, d, ok, d == JobHooks::Decision::Skip ? why : tFailure, ms);
}

void worker(Shared &s) {
    for (;;) {
        size_t i = s.next.fetch_add(1);
        if (i >= s.jobs.size())
            return;
        runJob(s, s.jobs[i]);
        s.done.fetch_add(1);
    }
}

void showProgress(Shared &s, Clock::time_point start) {
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    double bytes = static_cast<double>(s.bytes.load());
    std::lock_guard<std::mutex> g(s.lock);
    std::fprintf(stderr, "\r\033[Kdxconv: %zu/%zu files, %s, %s/s", s.done.load(), s.jobs.size(),
                 sizeText(bytes).c_str(), sizeText(secs > 0 ? bytes / secs : 0).c_str());
    s.progressShown = true;
}

} // namespace

size_t runBatch(const dxhost::Module &module, const std::vector<Job> &jobs,
                const BatchSettings &settings) {
    Shared s(module, jobs, settings);
    const auto start = Clock::now();
    unsigned n = settings.jobs ? settings.jobs : 1;
    if (n > jobs.size())
        n = static_cast<unsigned>(jobs.size());

    std::mutex tickLock;
    std::condition_variable tick;
    bool finished = false;
    std::thread reporter;
    if (settings.progress) {
        reporter = std::thread([&] {
            std::unique_lock<std::mutex> g(tickLock);
            showProgress(s, start);
            while (!tick.wait_for(g, std::chrono::milliseconds(250), [&] { return finished; }))
                showProgress(s, start);
        });
    }

    std::vector<std::thread> workers;
    for (unsigned i = 1; i < n; ++i)
        workers.emplace_back(worker, std::ref(s));
    worker(s); // this thread works too
    for (std::thread &t : workers)
        t.join();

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
        s.clearProgressLocked();
    }
    if (settings.summary) {
        double secs = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "dxconv: %zu of %zu files converted, %zu failed; %s in %.2f s\n",
                     jobs.size() - s.failed.load(), jobs.size(), s.failed.load(),
                     sizeText(static_cast<double>(s.bytes.load())).c_str(), secs);
    }
    return s.failed.load();
}

} // namespace dxconv
