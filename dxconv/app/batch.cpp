/*
 * Runs the jobs of a batch on the calling thread and, when more are asked for, on further worker
 * threads. run_batch builds one Shared for all of them: each worker takes the next index from an
 * atomic counter, and run_job sends the job to standard output, to one file or to several formats.
 * The resulting entries go to stderr through tell and then to the finished callback. An optional
 * reporter thread redraws the progress line under the same lock as tell. Workers are joined before
 * the reporter, and both before the totals are read.
 */
#include "app/batch.h"

#include "host/fd_stream.h"
#include "host/paths.h"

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

// Divides by 1024 until the number is below 1024 or the last unit is reached, so 1572864 becomes
// "1.5 MiB" after two steps. Plain bytes get no decimal (512 gives "512 B"), and larger amounts
// than TiB stay in TiB.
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

// The shared state of one batch.  stderr is written under the lock so that
// messages and the progress line never interleave.
struct Shared {
    Shared(const dxhost::Module &m, const std::vector<Job> &j, const BatchSettings &s)
        : module(m), jobs(j), settings(s) {
        for (const Job &job : j) plannedBytes += job.size;
        // The caller's settings are const, so the byte counter is attached to a copy. The pointer
        // aims into this object, which must outlive every conversion.
        convert = s.convert;
        convert.progress = &bytes;
    }

    const dxhost::Module &module;
    const std::vector<Job> &jobs;
    const BatchSettings &settings;
    ConvertSettings convert;
    uint64_t plannedBytes = 0;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<uint64_t> bytes{0};  // document bytes passed: each input's size, once
    std::atomic<bool> brokenPipe{false};
    std::mutex lock;
    // Whether a progress line stands on the terminal; touched only while `lock` is held.
    bool progressShown = false;

    // Call with `lock` held; the mutex is not recursive, so it cannot be taken again here.
    void clear_progress_locked() {
        if (progressShown) std::fputs("\r\033[K", stderr);
        progressShown = false;
    }

    // The entry's failure and warnings on stderr.
    void tell(const dxhost::ReportEntry &e) {
        std::lock_guard<std::mutex> g(lock);
        clear_progress_locked();
        const std::string name = dxhost::shown_name(e.input);
        for (const std::string &w : e.warnings)
            std::fprintf(stderr, "dxconv: %s: warning: %s\n", name.c_str(), w.c_str());
        if (e.status == dxhost::ReportStatus::Failed || e.status == dxhost::ReportStatus::NotDx)
            std::fprintf(stderr, "dxconv: %s: %s\n", name.c_str(),
                         dxhost::shown_name(e.reason).c_str());  // a reason may name a file
    }
};

// The status follows from the wording of the reason alone: a text that is_not_dx_reason accepts
// counts as not DX, any other as failed.
void fail(dxhost::ReportEntry &e, const std::string &why) {
    e.status = is_not_dx_reason(why) ? dxhost::ReportStatus::NotDx : dxhost::ReportStatus::Failed;
    e.reason = why;
}

// Decodes into standard output as the text is made.
dxhost::ReportEntry to_standard_output(Shared &s, const Job &job) {
    dxhost::ReportEntry e;
    e.input = job.input;
    std::string why;
    dxhost::FdFile::Ptr file = dxhost::open_input(job.input, s.convert.force, &why);
    if (!file) {
        fail(e, why);
        return e;
    }
    dxhost::Document doc(s.module);
    doc.set_force(s.convert.force);
    doc.set_limits(s.convert.limits);
    if (!doc.open(std::move(file), job.input)) {
        fail(e, doc.error());
        return e;
    }
    doc.set_progress_counter(&s.bytes);
    e.bytes = doc.info().size;
    dxhost::FdStream out(STDOUT_FILENO);
    auto writer = make_writer(s.convert.format, s.convert.layout, out.stream(), s.convert.paper);
    if (!writer) {
        fail(e, format_not_built_message(s.convert.format));
        return e;
    }
    const bool decoded = doc.decode(*writer);
    // Read now, because the next line destroys the writer.
    const std::string unmade = writer->output_error();
    writer.reset();  // whatever it still holds goes into the stream
    out.stream().flush();
    e.warnings = doc.warnings();
    if (!unmade.empty()) {
        fail(e, "cannot write to standard output: " + unmade);
        return e;
    }
    // A failed write outranks a failed decode: doc.error() is reported only when the flush
    // succeeded.
    if (!out.flush()) {
        if (out.error() == EPIPE) {
            // The reader has gone (SIGPIPE is blocked, or it would have
            // ended the process): stop quietly.
            s.brokenPipe = true;
            e.status = dxhost::ReportStatus::Failed;
            e.reason = "standard output was closed";
            e.warnings.clear();
            return e;
        }
        fail(e, std::string("cannot write to standard output: ") + std::strerror(out.error()));
    } else if (!decoded) {
        fail(e, doc.error());
    } else if (s.convert.strict && !e.warnings.empty()) {
        // The text has already gone out by now; --strict changes only the status.
        fail(e, "damaged (--strict)");
    } else {
        e.status = dxhost::ReportStatus::Converted;
    }
    if (job.input != "-") dxhost::sha256_file(job.input, &e.inputSha256, &why);
    return e;
}

// Several formats from one pass: an entry for each output, the document's
// warnings told once.
void run_formats(Shared &s, const Job &job) {
    // The job's own output is put first, ahead of those in `more`.
    std::vector<FormatTarget> targets{FormatTarget{s.convert.format, job.target}};
    targets.insert(targets.end(), job.more.begin(), job.more.end());
    const std::vector<dxhost::ReportEntry> entries =
        convert_to_files(s.module, job.input, targets, s.convert);
    for (size_t i = 0; i < entries.size(); ++i) {
        dxhost::ReportEntry shown = entries[i];
        // Only the copy shown on stderr loses its warnings; the callback below gets the entry with
        // them.
        if (i) shown.warnings.clear();
        s.tell(shown);
        if (s.settings.finished) s.settings.finished(entries[i]);
    }
}

void run_job(Shared &s, const Job &job) {
    if (!job.more.empty()) {
        run_formats(s, job);
        return;
    }
    dxhost::ReportEntry e = job.output.empty()
                                ? to_standard_output(s, job)
                                : convert_to_file(s.module, job.input, job.target, s.convert);
    // After a closed pipe nothing is printed for the job, but the callback still hears of it.
    if (!s.brokenPipe) s.tell(e);
    if (s.settings.finished) s.settings.finished(e);
}

void worker(Shared &s) {
    for (;;) {
        // Each index goes to one worker only, without a lock. With 3 jobs and 2 workers the calls
        // return 0 to 4, and 3 and 4 end the two loops.
        size_t i = s.next.fetch_add(1);
        if (i >= s.jobs.size() || s.brokenPipe) return;
        run_job(s, s.jobs[i]);
        s.done.fetch_add(1);
    }
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// With 1.5 MiB passed after 2 s the line ends in "768.0 KiB/s". At 0 s the rate is shown as 0,
// which avoids a division by zero.
void show_progress(Shared &s, Clock::time_point start) {
    const double secs = seconds_since(start);
    const auto bytes = static_cast<double>(s.bytes.load());
    std::lock_guard<std::mutex> g(s.lock);
    // The planned total is 0 when no job's size was known, and then only the bytes passed are
    // shown.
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
    // No more threads than jobs. With no jobs n is 0, no thread is started, and worker returns at
    // its first index.
    if (n > jobs.size()) n = static_cast<unsigned>(jobs.size());

    std::mutex tickLock;
    std::condition_variable tick;
    bool finished = false;
    std::thread reporter;
    if (settings.progress) {
        reporter = std::thread([&] {
            // Workers never take tickLock, so the reporter can hold it while show_progress waits
            // for s.lock without a deadlock.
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
            // Set under the mutex so that the change cannot fall between the reporter's test and
            // its wait, which would cost another 250 ms.
            std::lock_guard<std::mutex> g(tickLock);
            finished = true;
        }
        tick.notify_all();
        reporter.join();
    }
    {
        // Wipes the last progress line, so that what the caller prints next does not run on from
        // it.
        std::lock_guard<std::mutex> g(s.lock);
        s.clear_progress_locked();
    }
    BatchResult r;
    r.brokenPipe = s.brokenPipe;
    r.seconds = seconds_since(start);
    r.bytes = s.bytes.load();
    return r;
}

}  // namespace dxconv
