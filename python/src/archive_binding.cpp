// The host library's archive rules for the bulk job (dxfilter.bulk), so
// that a tree converted through it gives what dxconv -r gives: the plan of
// the inputs (identification, output names, collisions), the convert-one-
// file helper that streams each output into its file, and the report with
// its run id, times, exact name bytes and summary.  Names cross as str the
// way os.fsdecode makes them and go back to their exact bytes.
#include "dxpy.h"

#include "host/archive_plan.h"
#include "host/archive_rules.h"
#include "host/files_from.h"
#include "host/output_naming.h"
#include "host/paths.h"
#include "host/report.h"
#include "writers/convert_job.h"

#include <pybind11/stl.h>

#include <ctime>

namespace dxpy {

namespace {

// Takes what os.fspath takes, a str, bytes or os.PathLike, and raises TypeError for the rest, None
// included, so callers with an optional path test for None first. The string keeps its full
// length, which lets the search find a NUL byte; a C path call would stop there and reach a file
// of a shorter name.
std::string fs_bytes(py::handle path) {
    py::object os = py::module_::import("os");
    std::string out = py::bytes(os.attr("fsencode")(os.attr("fspath")(path)));
    if (out.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return out;
}

// The way back from fs_bytes. An empty name stands for "no name" and becomes None, which is how an
// entry without an output reaches Python.
py::object fs_str(const std::string &bytes) {
    if (bytes.empty()) return py::none();
    PyObject *s =
        PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    // The failed decode has already set the Python error; this carries it on unchanged.
    if (!s) throw py::error_already_set();
    // The decode returned a new reference, so it is stolen; borrowing it would leak one string per
    // name.
    return py::reinterpret_steal<py::object>(s);
}

// Indexed by the number of a PlanStep in plan_py and searched by step_named, so the order has to
// follow that enum, and the count of 3 in step_named has to follow this list.
const char *kSteps[] = {"convert", "not-dx", "failed"};

// Writes the keys that entry_of reads, so an entry returned by a conversion can be handed to
// RunReport.add as it is. For that, the text of status_name has to be one of the names in
// kStatuses there.
py::dict entry_dict(const dxhost::ReportEntry &e) {
    py::dict d;
    d["input"] = fs_str(e.input);
    d["output"] = fs_str(e.output);
    d["status"] = dxhost::status_name(e.status);
    // Both branches are made a py::object because the conditional needs one common type. An empty
    // reason or hash goes out as None.
    d["reason"] = e.reason.empty() ? py::object(py::none()) : py::object(py::str(e.reason));
    d["warnings"] = e.warnings;
    d["bytes"] = e.bytes;
    d["milliseconds"] = e.milliseconds;
    d["inputSha256"] = e.inputSha256.empty() ? py::object(py::none()) : py::str(e.inputSha256);
    d["outputSha256"] = e.outputSha256.empty() ? py::object(py::none()) : py::str(e.outputSha256);
    return d;
}

// A missing key and None give the same result, matching entry_dict, which writes None for an empty
// reason or hash. A value that is not a str is taken as its str() form and raises no type error.
std::string optional_str(const py::dict &d, const char *key) {
    if (!d.contains(key) || d[key].is_none()) return "";
    return py::str(d[key]);
}

// The reverse of entry_dict, for dicts that may also have been built by hand. Names go back
// through fs_bytes to their exact bytes, while the reason and the hashes are plain text.
dxhost::ReportEntry entry_of(const py::dict &d) {
    dxhost::ReportEntry e;
    e.input = d.contains("input") && !d["input"].is_none() ? fs_bytes(d["input"]) : "";
    e.output = d.contains("output") && !d["output"].is_none() ? fs_bytes(d["output"]) : "";
    const std::string status = optional_str(d, "status");
    static const std::pair<const char *, dxhost::ReportStatus> kStatuses[] = {
        {"converted", dxhost::ReportStatus::Converted},
        {"skipped", dxhost::ReportStatus::Skipped},
        {"failed", dxhost::ReportStatus::Failed},
        {"not-dx", dxhost::ReportStatus::NotDx}};
    // Tracks the match separately because the status field has a value of its own before the loop;
    // without the flag a misspelt status would be reported under that value.
    bool known = false;
    for (const auto &[name, s] : kStatuses)
        if (status == name) e.status = s, known = true;
    if (!known) throw py::value_error("unknown report status '" + status + "'");
    e.reason = optional_str(d, "reason");
    // These three are tested for presence only: a key that is there with None fails in the cast,
    // unlike the names and strings, where None counts as missing.
    if (d.contains("warnings")) e.warnings = d["warnings"].cast<std::vector<std::string>>();
    if (d.contains("bytes")) e.bytes = d["bytes"].cast<uint64_t>();
    if (d.contains("milliseconds")) e.milliseconds = d["milliseconds"].cast<double>();
    e.inputSha256 = optional_str(d, "inputSha256");
    e.outputSha256 = optional_str(d, "outputSha256");
    return e;
}

// Works in three stages: the Python arguments are copied into a plain request, the plan is made
// with the GIL released, and the result is turned into tuples once the GIL is held again. Each
// input is a path with its `keep` flag.
py::list plan_py(const std::vector<std::pair<py::object, bool>> &inputs, bool recursive,
                 bool followLinks, bool force, const std::string &extension,
                 py::object outputFolder, const std::vector<std::pair<uint64_t, uint64_t>> &skip,
                 unsigned threads) {
    dxhost::PlanRequest r;
    for (const auto &[path, keep] : inputs) r.inputs.push_back({fs_bytes(path), keep});
    r.recursive = recursive;
    r.followLinks = followLinks;
    r.force = force;
    r.extension = extension;
    if (!outputFolder.is_none()) r.outputFolder = fs_bytes(outputFolder);
    // Folders to skip come as device and inode numbers, which identify a folder whatever path
    // leads to it.
    for (const auto &[dev, ino] : skip)
        r.skipFolders.emplace_back(static_cast<dev_t>(dev), static_cast<ino_t>(ino));
    r.threads = threads;
    std::vector<dxhost::PlannedFile> planned;
    {
        // No Python object may be touched until this block ends; the request and the result are
        // plain C++ for that reason. If the plan throws, leaving the block takes the GIL back
        // before the exception is translated for Python.
        py::gil_scoped_release nogil;
        planned = dxhost::plan_archive(r);
    }
    py::list out;
    for (const dxhost::PlannedFile &p : planned)
        out.append(py::make_tuple(fs_str(p.input), fs_str(p.output),
                                  kSteps[static_cast<int>(p.step)], p.reason));
    return out;
}

// The inverse of the kSteps lookup in plan_py: "not-dx" is found at index 1 and gives the PlanStep
// numbered 1.
dxhost::PlanStep step_named(const std::string &step) {
    for (int i = 0; i < 3; ++i)
        if (step == kSteps[i]) return static_cast<dxhost::PlanStep>(i);
    throw py::value_error("unknown plan step '" + step + "'");
}

// Rebuilds just enough of a PlannedFile from the values plan gave out earlier. Its output is not
// set here, since a settled input is not converted.
py::dict settled_py(py::object input, const std::string &step, const std::string &reason) {
    dxhost::PlannedFile p;
    p.input = fs_bytes(input);
    p.step = step_named(step);
    p.reason = reason;
    dxhost::ReportEntry e;
    {
        py::gil_scoped_release nogil;
        e = dxconv::settled_entry(p);
    }
    return entry_dict(e);
}

// One input converted into its output file by the host library's helper:
// the output streams from the writer into a temporary file beside it, so
// nothing of it is held here.
// The settings of one job: the choices, the skip rules, the recorded hashes.
dxconv::ConvertSettings job_settings(const std::string &to, bool layout, const std::string &paper,
                                     bool strict, bool force, py::object maxAmplification,
                                     bool skipExisting, bool update, bool makeFolders,
                                     unsigned mode) {
    // This call raises for choices that do not fit, so the rest is filled in only for accepted
    // ones. `recorded` is not set here, because it points to a map that the caller has to keep
    // alive.
    dxconv::ConvertSettings s =
        convert_settings(to, layout, paper, strict, force, maxAmplification);
    s.skip.skipExisting = skipExisting;
    s.skip.update = update;
    s.makeFolders = makeFolders;
    s.mode = static_cast<mode_t>(mode);
    return s;
}

// Takes {output: (input hash, output hash)}, the form recorded_hashes returns; None gives an empty
// map. The keys pass through fs_bytes just as the output paths do, so one name compares equal as
// str or bytes. If both forms are present, the later one replaces the earlier.
std::map<std::string, dxhost::RecordedHashes> recorded_of(py::object recorded) {
    std::map<std::string, dxhost::RecordedHashes> known;
    if (!recorded.is_none())
        for (auto [out, hashes] : py::dict(recorded)) {
            auto pair = hashes.cast<std::pair<py::object, py::object>>();
            known[fs_bytes(out)] = {pair.first.is_none() ? "" : std::string(py::str(pair.first)),
                                    pair.second.is_none() ? "" : std::string(py::str(pair.second))};
        }
    return known;
}

// One input converted into its output files (one per format, from one
// decoding pass) by the host library's helper: each output streams from
// its writer into a temporary file beside it, so nothing of it is held
// here.  The report entries, in the order of the outputs.
py::list convert_jobs_py(py::object input, const std::vector<py::object> &outputs,
                         const std::vector<std::string> &formats, bool layout,
                         const std::string &paper, bool strict, bool force,
                         py::object maxAmplification, bool skipExisting, bool update,
                         bool makeFolders, unsigned mode, py::object recorded) {
    // Besides pairing formats with outputs by position, this makes formats.front() below valid.
    if (formats.empty() || formats.size() != outputs.size())
        throw py::value_error("one format for each output");
    // One text output is enough for layout to be accepted. The loop also passes the names through
    // format_of, but stops doing so after the first text format; the later ones are checked when
    // the targets are built.
    bool text = false;
    for (const std::string &f : formats) text = text || format_of(f) == dxconv::Format::Text;
    if (layout && !text) throw py::value_error("layout applies to text output only");
    // Layout goes in as false because convert_settings would judge it against the first format
    // alone: with text as the second of two formats, it would refuse a layout that the check above
    // allows. The real value is set right after.
    dxconv::ConvertSettings s =
        job_settings(formats.front(), false, paper, strict, force, maxAmplification, skipExisting,
                     update, makeFolders, mode);
    s.layout = layout;
    std::vector<dxconv::FormatTarget> targets;
    for (size_t i = 0; i < formats.size(); ++i) targets.push_back({format_of(formats[i]), {}});
    std::vector<std::string> paths;
    for (const py::object &o : outputs) paths.push_back(fs_bytes(o));
    const std::map<std::string, dxhost::RecordedHashes> known = recorded_of(recorded);
    // Only a pointer is stored, so `known` has to live until convert_to_files has returned.
    s.recorded = &known;
    const std::string in = fs_bytes(input);
    const dxhost::Module &m = filter_module();
    std::vector<dxhost::ReportEntry> entries;
    {
        py::gil_scoped_release nogil;
        std::string why;
        // Every output path is looked at before anything is converted, and the first failure ends
        // the loop with its cause in `why`. So a bad second path of three means that the third is
        // not looked at and the first is not written.
        bool looked = true;
        for (size_t i = 0; i < targets.size() && looked; ++i)
            looked = targets[i].target.look(paths[i], &why);
        if (!looked) {
            // One shared entry is repeated for each output, which keeps the result as long as the
            // list of outputs. The entry's output is not set, so its dict has None there.
            dxhost::ReportEntry e;
            e.input = in;
            e.status = dxhost::ReportStatus::Failed;
            e.reason = why;
            entries.assign(paths.size(), e);
        } else {
            entries = dxconv::convert_to_files(m, in, targets, s);
        }
    }
    py::list out;
    for (const dxhost::ReportEntry &e : entries) out.append(entry_dict(e));
    return out;
}

// The case of one output, passed on as lists of one, so that both bindings share the same checks,
// errors and skip rules.
py::dict convert_job_py(py::object input, py::object output, const std::string &to, bool layout,
                        const std::string &paper, bool strict, bool force,
                        py::object maxAmplification, bool skipExisting, bool update,
                        bool makeFolders, unsigned mode, py::object recorded) {
    py::list entries =
        convert_jobs_py(input, {output}, {to}, layout, paper, strict, force, maxAmplification,
                        skipExisting, update, makeFolders, mode, recorded);
    return entries[0].cast<py::dict>();
}

// `damaged` is a count without a status name of its own in entry_of, so these keys do not map one
// to one onto the statuses.
py::dict counts_dict(const dxhost::RunCounts &c) {
    py::dict d;
    d["inputs"] = c.inputs();
    d["converted"] = c.converted;
    d["skipped"] = c.skipped;
    d["notDx"] = c.notDx;
    d["damaged"] = c.damaged;
    d["failed"] = c.failed;
    return d;
}

// The report of one run, written by the host library's writer: the same
// bytes dxconv --report writes.
class RunReport {
  public:
    // With None no file is opened, but the log is still made, so add, counts and run work without
    // a report.
    explicit RunReport(py::object path) {
        if (!path.is_none()) {
            std::string why;
            const std::string p = fs_bytes(path);
            // The folder is made first, since the file is opened inside it. Only open is given
            // `why`, so an empty text is taken to mean that the folder could not be made.
            if (!dxhost::make_directories(dxhost::directory_of(p)) || !report_.open(p, &why))
                throw py::value_error(why.empty() ? "cannot create the folder of the report" : why);
        }
        // The log gets a raw pointer to a member of this object, so a RunReport must not be moved
        // or copied once built.
        log_ = std::make_unique<dxhost::RunLog>(report_.is_open() ? &report_ : nullptr);
    }
    // entry_of runs first, so a bad entry raises before the log sees it. A false from the log is a
    // report failure, whose text comes from report_.
    void add(const py::dict &entry) {
        if (!log_->add(entry_of(entry))) throw py::value_error(report_.error());
    }
    // This class does not call finish by itself, not even when it is destroyed; the caller does so
    // after the last entry.
    void finish(double milliseconds) {
        if (!log_->finish(milliseconds)) throw py::value_error(report_.error());
    }
    py::dict counts() const { return counts_dict(log_->counts()); }
    std::string run() const { return log_->run(); }
    // The device and inode of the open report, by which a caller can recognise that file under
    // another name; None when there is no report.
    py::object key() const {
        if (!report_.is_open()) return py::none();
        return py::make_tuple(static_cast<uint64_t>(report_.device()),
                              static_cast<uint64_t>(report_.inode()));
    }

  private:
    // Declared before log_ on purpose: members are destroyed in reverse order, so the log goes
    // while the report it points to still exists.
    dxhost::Report report_;
    std::unique_ptr<dxhost::RunLog> log_;
};

}  // namespace

// Tells two failures apart: a name that is known but whose format is not built, and a name that is
// not known at all, for which the message lists the known ones.
dxconv::Format format_of(const std::string &name) {
    if (auto f = dxconv::format_named(name)) {
        if (!dxconv::format_built(*f)) throw py::value_error(dxconv::format_not_built_message(*f));
        return *f;
    }
    std::string known;
    for (dxconv::Format f : dxconv::all_formats())
        known += (known.empty() ? "" : ", ") + std::string(dxconv::name_of(f));
    throw py::value_error("unknown format '" + name + "' (one of " + known + ")");
}

// Checks and fills in the settings in one pass and raises ValueError at the first choice that does
// not fit. It touches no file, which is why check_choices can call it just to test.
dxconv::ConvertSettings convert_settings(const std::string &to, bool layout,
                                         const std::string &paper, bool strict, bool force,
                                         py::object maxAmplification) {
    dxconv::ConvertSettings s;
    s.format = format_of(to);
    if (layout && s.format != dxconv::Format::Text)
        throw py::value_error("layout applies to text output only");
    auto p = dxconv::paper_named(paper);
    if (!p) throw py::value_error("unknown paper '" + paper + "' (letter or a4)");
    s.paper = *p;
    s.layout = layout;
    s.strict = strict;
    s.force = force;
    // None leaves the limit that the settings were created with.
    if (!maxAmplification.is_none()) {
        const double n = maxAmplification.cast<double>();
        // Written as a negated comparison so that NaN is refused too: NaN >= 1 is false, as is 0.5
        // >= 1, while 1 itself passes. With n < 1 a NaN would slip through.
        if (!(n >= 1)) throw py::value_error("max_amplification must be a number of at least 1");
        s.limits.amplification = n;
    }
    return s;
}

void bind_archive(py::module_ &m) {
    m.def("plan", &plan_py, py::arg("inputs"), py::arg("recursive"), py::arg("follow_links"),
          py::arg("force"), py::arg("extension"), py::arg("output_folder"), py::arg("skip_folders"),
          py::arg("threads") = 1,
          "What the host library's plan decides for each input: a list of (input, output below "
          "the output folder or None, 'convert' | 'not-dx' | 'failed', reason).");
    m.def("settled_entry", &settled_py, py::arg("input"), py::arg("step"), py::arg("reason"),
          "The report entry of an input the plan settled.");
    // The default mode is octal, so Python shows it as 420. Paths are declared as plain objects
    // and are checked by fs_bytes, not by the binding.
    m.def("convert_jobs", &convert_jobs_py, py::arg("input"), py::arg("outputs"),
          py::arg("formats"), py::arg("layout") = false, py::arg("paper") = "letter",
          py::arg("strict") = false, py::arg("force") = false,
          py::arg("max_amplification") = py::none(), py::arg("skip_existing") = false,
          py::arg("update") = false, py::arg("make_folders") = false, py::arg("mode") = 0644,
          py::arg("recorded") = py::none(),
          "Converts one input into an output file per format from one decoding pass, as "
          "dxconv --to A,B,C does; a report entry (dict) per output.");
    m.def(
        "output_in_format",
        [](py::object output, const std::string &from, const std::string &to) {
            return fs_str(dxhost::output_in_format(fs_bytes(output), from, to));
        },
        py::arg("output"), py::arg("from_extension"), py::arg("to_extension"),
        "The output of another format beside an output, as dxconv names it.");
    m.def("convert_job", &convert_job_py, py::arg("input"), py::arg("output"),
          py::arg("to") = "text", py::arg("layout") = false, py::arg("paper") = "letter",
          py::arg("strict") = false, py::arg("force") = false,
          py::arg("max_amplification") = py::none(), py::arg("skip_existing") = false,
          py::arg("update") = false, py::arg("make_folders") = false, py::arg("mode") = 0644,
          py::arg("recorded") = py::none(),
          "Converts one input into its output file as dxconv does; the report entry as a dict.");
    // The result is returned as a std::string, which pybind11 decodes as strict UTF-8. That works
    // because the name comes back with its other bytes escaped; a raw name needs fs_str instead.
    m.def(
        "shown_name", [](py::object path) { return dxhost::shown_name(fs_bytes(path)); },
        py::arg("path"),
        "A name for a line of text, as dxconv shows it: control characters, the backslash and "
        "bytes that are not UTF-8 escaped.");
    m.def(
        "check_choices",
        [](const std::string &to, bool layout, const std::string &paper, bool strict, bool force,
           py::object maxAmplification) {
            // The settings are dropped; only the exception matters.
            convert_settings(to, layout, paper, strict, force, maxAmplification);
        },
        py::arg("to"), py::arg("layout"), py::arg("paper"), py::arg("strict"), py::arg("force"),
        py::arg("max_amplification"), "ValueError for choices that do not fit together.");
    m.def(
        "output_name",
        [](py::object input, const std::string &extension) {
            return fs_str(dxhost::output_name(fs_bytes(input), extension));
        },
        py::arg("input"), py::arg("extension"), "The output's base name for an input.");
    m.def(
        "read_files_from",
        [](py::object path, bool nul) {
            std::vector<std::string> names;
            std::string why;
            const std::string p = PyUnicode_Check(path.ptr()) && std::string(py::str(path)) == "-"
                                      ? "-"
                                      : fs_bytes(path);
            if (!dxhost::read_files_from(p, nul, &names, &why)) throw py::value_error(why);
            py::list out;
            for (const std::string &n : names) out.append(fs_str(n));
            return out;
        },
        py::arg("path"), py::arg("nul") = false, "The names of a list, as dxconv reads it.");
    m.def(
        "recorded_hashes",
        [](py::object path) {
            // The dict can be passed to convert_jobs as `recorded` unchanged. Only the input hash
            // may be None here.
            py::dict out;
            for (const auto &[output, h] : dxhost::recorded_hashes(fs_bytes(path)))
                out[fs_str(output)] = py::make_tuple(
                    h.inputSha256.empty() ? py::object(py::none()) : py::str(h.inputSha256),
                    py::str(h.outputSha256));
            return out;
        },
        py::arg("path"), "What a report recorded for each output: {output: (in, out)}.");
    m.def(
        "remove_stale_temporaries",
        [](const std::vector<py::object> &outputs, double startSeconds) {
            // All names are converted before the removal starts, so one that fs_bytes refuses
            // raises while no file has been removed yet.
            std::vector<std::string> paths;
            for (const py::object &o : outputs) paths.push_back(fs_bytes(o));
            struct timespec start {};
            // The cast cuts off the fraction, and the remainder becomes nanoseconds: 1000.25 gives
            // 1000 s and 250000000 ns. For present-day times a double resolves only about a
            // quarter of a microsecond, so the last digits are not exact.
            start.tv_sec = static_cast<time_t>(startSeconds);
            start.tv_nsec =
                static_cast<long>((startSeconds - static_cast<double>(start.tv_sec)) * 1e9);
            py::list out;
            for (const std::string &p : dxhost::remove_stale_temporaries(paths, start))
                out.append(fs_str(p));
            return out;
        },
        py::arg("outputs"), py::arg("start"),
        "Removes the temporaries earlier runs left for these outputs (older than `start`, "
        "seconds since the epoch); the paths removed.");
    py::class_<RunReport>(m, "RunReport", "A run's report lines, written as dxconv writes them.")
        .def(py::init<py::object>(), py::arg("path") = py::none())
        .def("add", &RunReport::add, py::arg("entry"))
        .def("finish", &RunReport::finish, py::arg("milliseconds"))
        .def("counts", &RunReport::counts)
        .def_property_readonly("run", &RunReport::run)
        .def_property_readonly("key", &RunReport::key);
}

}  // namespace dxpy
