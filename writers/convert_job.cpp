/*
 * Turns one input into a report entry per target, with a single decode shared by all the writers.
 * An entry starts as skipped or as failed without a reason, and a flag per target marks the
 * outputs still to be written. Those outputs go through folder creation, opening, the decode and
 * settling in that order, and a failure at any step is recorded in the entry. The entries vector
 * is sized once and never resized, because the open outputs hold pointers into it. Hashes of input
 * and output are taken last, from the files on disk.
 */
#include "writers/convert_job.h"

#include "host/tee_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace dxconv {

namespace {

// Matched as a prefix of a failure reason, so the wording of the reason decides between the not-DX
// and failed statuses.
constexpr char kNotDx[] = "not a DX document";

// A path that stat cannot read counts as 0 bytes, the same as an empty file.
uint64_t size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

void fail(dxhost::ReportEntry &e, const std::string &why) {
    e.status = is_not_dx_reason(why) ? dxhost::ReportStatus::NotDx : dxhost::ReportStatus::Failed;
    e.reason = why;
}

// A skipped output keeps what the run that made it recorded; an output
// no report knows of (renamed into place by a run stopped before it could
// report it) is hashed as it stands.
void skipped_hashes(dxhost::ReportEntry &e, const ConvertSettings &s) {
    // The lookup is by output path. When it finds nothing, only the output is hashed below and the
    // input hash stays empty, since a skipped input is not read.
    if (s.recorded) {
        auto it = s.recorded->find(e.output);
        if (it != s.recorded->end()) {
            e.inputSha256 = it->second.inputSha256;
            e.outputSha256 = it->second.outputSha256;
            return;
        }
    }
    std::string why;
    dxhost::sha256_file(e.output, &e.outputSha256, &why);
}

// One output being written: its file, its writer, its entry.
struct Pending {
    // Points into the caller's targets and entries, so both must outlive this and stay in place.
    const FormatTarget *target;
    dxhost::ReportEntry *entry;
    std::unique_ptr<dxhost::OutputFile> file;
    // Declared after the file so that it is destroyed first: the writer still refers to the file's
    // stream.
    std::unique_ptr<dxhost::Writer> writer;
};

// Opens each output and makes its writer; an output that cannot be opened
// fails alone.
std::vector<Pending> open_outputs(const std::vector<FormatTarget> &targets,
                                  std::vector<dxhost::ReportEntry> &entries,
                                  const std::vector<bool> &todo, const ConvertSettings &s) {
    std::vector<Pending> out;
    for (size_t i = 0; i < targets.size(); ++i) {
        dxhost::ReportEntry &e = entries[i];
        if (!todo[i]) continue;
        Pending p{&targets[i], &e, std::make_unique<dxhost::OutputFile>(s.mode), nullptr};
        std::string why;
        if (!p.file->open(targets[i].target, &why)) {
            fail(e, why);
            continue;
        }
        p.writer = make_writer(targets[i].format, s.layout, p.file->stream(), s.paper);
        if (!p.writer) {
            fail(e, format_not_built_message(targets[i].format));
            continue;
        }
        // The move keeps the writer's stream valid, as the OutputFile itself stays where it is on
        // the heap.
        out.push_back(std::move(p));
    }
    return out;
}

// Every writer fed by one decoding pass.
bool decode_into(dxhost::Document &doc, std::vector<Pending> &outputs) {
    std::vector<dxhost::Writer *> writers;
    for (Pending &p : outputs) writers.push_back(p.writer.get());
    dxhost::WriterFan fan(writers);
    return doc.decode(fan.writer());
}

// After the pass: each output committed, or failed on its own account.
void settle(dxhost::Document &doc, bool decoded, Pending &p, const ConvertSettings &s) {
    dxhost::ReportEntry &e = *p.entry;
    // Asked before the reset below, which destroys the writer. The checks then run from the widest
    // cause to the narrowest, so a failed decode hides a write error, and commit is reached only
    // when nothing else went wrong.
    const std::string unmade = p.writer->output_error();
    p.writer.reset();  // whatever it still holds goes into the stream
    e.warnings = doc.warnings();
    std::string why;
    // A failed conversion or output leaves the earlier file as it was: the
    // temporary file goes with its OutputFile.
    if (!decoded)
        fail(e, doc.error());
    else if (!unmade.empty())
        fail(e, "cannot write " + p.target->target.path + ": " + unmade);
    else if (s.strict && !e.warnings.empty())
        fail(e, "damaged (--strict)");
    else if (!p.file->commit(&why))
        fail(e, why);
    else
        e.status = dxhost::ReportStatus::Converted;
}

}  // namespace

dxhost::ReportEntry settled_entry(const dxhost::PlannedFile &planned) {
    dxhost::ReportEntry e;
    e.input = planned.input;
    // Any planned step other than NotDx is reported as failed.
    e.status = planned.step == dxhost::PlanStep::NotDx ? dxhost::ReportStatus::NotDx
                                                       : dxhost::ReportStatus::Failed;
    e.reason = planned.reason;
    e.bytes = size_of(planned.input);
    std::string why;
    if (e.status == dxhost::ReportStatus::NotDx)
        dxhost::sha256_file(planned.input, &e.inputSha256, &why);
    return e;
}

bool is_not_dx_reason(const std::string &reason) {
    // The terminating zero is left out of the length, so 17 characters are compared: the bare
    // phrase matches, and so does the phrase with details after it. A shorter reason never
    // matches.
    return reason.compare(0, sizeof kNotDx - 1, kNotDx) == 0;
}

std::vector<dxhost::ReportEntry> convert_to_files(const dxhost::Module &module,
                                                  const std::string &input,
                                                  const std::vector<FormatTarget> &targets,
                                                  const ConvertSettings &s) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<dxhost::ReportEntry> entries(targets.size());
    const uint64_t bytes = input == "-" ? 0 : size_of(input);
    std::vector<bool> todo(targets.size(), false);  // to be written: not skipped, not failed yet
    bool anyToWrite = false;
    for (size_t i = 0; i < targets.size(); ++i) {
        dxhost::ReportEntry &e = entries[i];
        e.input = input;
        e.output = targets[i].target.path;
        e.bytes = bytes;
        e.status = dxhost::ReportStatus::Failed;
        e.reason = dxhost::skip_reason(input, e.output, s.skip);
        if (!e.reason.empty()) {
            e.status = dxhost::ReportStatus::Skipped;
            if (s.hashes) skipped_hashes(e, s);
        } else {
            todo[i] = anyToWrite = true;
        }
    }
    // Moves the entries out, so it must be the last use of them on any path. Each entry gets the
    // time of the whole call, not a share of it.
    auto finish = [&]() {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        for (dxhost::ReportEntry &e : entries) {
            e.milliseconds = ms;
            if (e.status != dxhost::ReportStatus::Converted &&
                e.status != dxhost::ReportStatus::Skipped)
                e.output.clear();  // no output was made
        }
        return std::move(entries);
    };
    // Entries that were skipped, or whose folder could not be made, keep the reason they already
    // have.
    auto fail_all = [&](const std::string &why) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (todo[i]) fail(entries[i], why);
        return finish();
    };
    // Leaves before any folder is made or the input is opened.
    if (!anyToWrite) return finish();

    std::string why;
    for (size_t i = 0; i < targets.size(); ++i)
        if (todo[i] && s.makeFolders && !dxhost::make_parents(targets[i].target.path, &why)) {
            fail(entries[i], why);
            // Keeps this target out of the opening below, while the others go on.
            todo[i] = false;
        }
    dxhost::FdFile::Ptr file = dxhost::open_input(input, s.force, &why);
    if (!file) return fail_all(why);
    dxhost::Document doc(module);
    doc.set_force(s.force);
    doc.set_limits(s.limits);
    if (!doc.open(std::move(file), input)) return fail_all(doc.error());
    if (s.progress) doc.set_progress_counter(s.progress);
    std::vector<Pending> outputs = open_outputs(targets, entries, todo, s);
    // With no output left to feed, the decode is left out and there is nothing to settle.
    const bool decoded = outputs.empty() ? true : decode_into(doc, outputs);
    for (Pending &p : outputs) settle(doc, decoded, p, s);
    // Whatever the module left unread is passed all the same.
    if (s.progress && doc.info().size > doc.reached())
        s.progress->fetch_add(doc.info().size - doc.reached());
    std::string inputSha256;
    // Standard input cannot be read a second time, so its hash stays empty.
    if (s.hashes && input != "-") dxhost::sha256_file(input, &inputSha256, &why);
    for (size_t i = 0; i < targets.size(); ++i) {
        dxhost::ReportEntry &e = entries[i];
        // The size of standard input is known only from the opened document.
        if (input == "-") e.bytes = doc.info().size;
        if (e.status == dxhost::ReportStatus::Skipped) continue;
        // An output that failed at opening or later still has its flag set and gets the input
        // hash; one that failed on its folder does not.
        if (e.status == dxhost::ReportStatus::Converted || todo[i]) e.inputSha256 = inputSha256;
        if (e.status == dxhost::ReportStatus::Converted && s.hashes)
            dxhost::sha256_file(targets[i].target.path, &e.outputSha256, &why);
    }
    return finish();
}

dxhost::ReportEntry convert_to_file(const dxhost::Module &module, const std::string &input,
                                    const dxhost::OutputTarget &target, const ConvertSettings &s) {
    // One target gives exactly one entry, so front() is valid.
    return std::move(convert_to_files(module, input, {FormatTarget{s.format, target}}, s).front());
}

}  // namespace dxconv
