#include "writers/convert_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace dxconv {

namespace {

constexpr char kNotDx[] = "not a DX document";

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

// Decodes into the output; false with the entry's reason set.
bool write_output(dxhost::Document &doc, const dxhost::OutputTarget &target,
                  const ConvertSettings &s, dxhost::ReportEntry &e) {
    std::string why;
    dxhost::OutputFile out(s.mode);
    if (!out.open(target, &why)) {
        fail(e, why);
        return false;
    }
    auto writer = make_writer(s.format, s.layout, out.stream(), s.paper);
    if (!writer) {
        fail(e, format_not_built_message(s.format));
        return false;
    }
    const bool decoded = doc.decode(*writer);
    const std::string unmade = writer->output_error();
    writer.reset();  // whatever it still holds goes into the stream
    e.warnings = doc.warnings();
    // A failed conversion or output leaves the earlier file as it was: the
    // temporary file goes with `out`.
    if (!decoded) {
        fail(e, doc.error());
        return false;
    }
    if (!unmade.empty()) {
        fail(e, "cannot write " + target.path + ": " + unmade);
        return false;
    }
    if (s.strict && !e.warnings.empty()) {
        fail(e, "damaged (--strict)");
        return false;
    }
    if (!out.commit(&why)) {
        fail(e, why);
        return false;
    }
    return true;
}

}  // namespace

dxhost::ReportEntry settled_entry(const dxhost::PlannedFile &planned) {
    dxhost::ReportEntry e;
    e.input = planned.input;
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
    return reason.compare(0, sizeof kNotDx - 1, kNotDx) == 0;
}

dxhost::ReportEntry convert_to_file(const dxhost::Module &module, const std::string &input,
                                    const dxhost::OutputTarget &target, const ConvertSettings &s) {
    const auto start = std::chrono::steady_clock::now();
    dxhost::ReportEntry e;
    e.input = input;
    e.output = target.path;
    e.bytes = input == "-" ? 0 : size_of(input);
    auto finish = [&]() -> dxhost::ReportEntry {
        e.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (e.status != dxhost::ReportStatus::Converted &&
            e.status != dxhost::ReportStatus::Skipped)
            e.output.clear();  // no output was made
        return std::move(e);
    };

    e.reason = dxhost::skip_reason(input, target.path, s.skip);
    if (!e.reason.empty()) {
        e.status = dxhost::ReportStatus::Skipped;
        if (s.hashes) skipped_hashes(e, s);
        return finish();
    }
    std::string why;
    if (s.makeFolders && !dxhost::make_parents(target.path, &why)) {
        fail(e, why);
        return finish();
    }
    dxhost::FdFile::Ptr file = dxhost::open_input(input, s.force, &why);
    if (!file) {
        fail(e, why);
        return finish();
    }
    dxhost::Document doc(module);
    doc.set_force(s.force);
    doc.set_limits(s.limits);
    if (!doc.open(std::move(file), input)) {
        fail(e, doc.error());
        return finish();
    }
    if (s.progress) doc.set_progress_counter(s.progress);
    const bool ok = write_output(doc, target, s, e);
    // Whatever the module left unread is passed all the same.
    if (s.progress && doc.info().size > doc.reached())
        s.progress->fetch_add(doc.info().size - doc.reached());
    if (input == "-") e.bytes = doc.info().size;
    if (s.hashes && input != "-") dxhost::sha256_file(input, &e.inputSha256, &why);
    if (ok) {
        e.status = dxhost::ReportStatus::Converted;
        e.reason.clear();
        if (s.hashes) dxhost::sha256_file(target.path, &e.outputSha256, &why);
    }
    return finish();
}

}  // namespace dxconv
