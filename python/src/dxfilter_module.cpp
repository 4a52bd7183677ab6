// dxfilter._dxfilter: the filter module for Python, on dxconv's host layer.
// The functions here take the GIL off while the module decodes, so threads
// convert in parallel.
#include "call_recorder.h"
#include "document_binding.h"
#include "dxpy.h"

#include "host/checkpoint_envelope.h"
#include "host/cp437.h"
#include "host/doc_stats.h"
#include "host/json.h"
#include "host/tee_writer.h"
#include "writers/formats.h"
#include "writers/info_record.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

namespace dxpy {

namespace {

// A text format's output (UTF-8 or ASCII) comes back as str, a binary
// format's as bytes.
bool is_text(dxconv::Format f) { return !dxconv::is_binary(f); }

// Makes a Python object, so it runs only with the GIL held. The host's osError has no place in the
// record, so callers raise for it before they come here.
py::object identity(const dxhost::Identity &id) {
    return types_module().attr("Identity")(id.dx, id.generation, id.formatName, id.reason,
                                           id.damaged);
}

// The source is taken apart under the GIL, identified without it, and turned into a result or an
// exception once the GIL is back.
py::object identify_py(py::object source, py::object data) {
    Source s = source_from(source, py::none(), data);
    dxhost::Identity id;
    {
        py::gil_scoped_release nogil;
        id = identify_source(s);
    }
    // Only an operating system failure raises; a source that is simply not a DX document is a
    // normal answer, with its reason in the record. An empty path reaches the exception as None.
    if (id.osError) raise_dx_error(id.reason, s.inMemory ? std::string() : s.path);
    return identity(id);
}

// The identity and, for a DX document, the figures stats_json writes, as JSON
// text; dxfilter.info() makes the dictionary.
py::tuple info_py(py::object source, py::object data) {
    Source s = source_from(source, py::none(), data);
    // Fetched before the GIL is released, since the first call loads the module and may raise.
    // This happens for a source that is not DX too.
    const dxhost::Module &m = filter_module();
    dxhost::Identity id;
    Refusal r;
    std::string stats;
    // Starts true so that a source that is not DX, which skips the decoding, is not reported as a
    // failed one.
    bool decoded = true;
    std::string error;
    {
        py::gil_scoped_release nogil;
        id = identify_source(s);
        if (id.dx) {
            dxhost::Document doc(m);
            // open_source identifies the source once more, so a file that changed in between can
            // be refused here although id.dx was true.
            r = open_source(doc, s);
            if (!r.refused) {
                dxhost::StatsWriter w;
                decoded = doc.decode(w);
                // Copied out, like the figures below, because doc is gone by the time the GIL is
                // back and an exception can be raised.
                error = doc.error();
                dxhost::DocStats figures = w.stats();
                // The warnings come from the document, not from the writer, so they are put in
                // before the figures become JSON.
                figures.warnings = doc.warnings();
                stats = dxhost::stats_json(figures);
            }
        }
    }
    const std::string path = s.inMemory ? std::string() : s.path;
    // This has to come before the id.dx test at the end, which would otherwise return an
    // unreadable file as one that is merely not DX.
    if (id.osError) raise_dx_error(id.reason, path);
    if (r.refused) raise_if_refused(r, s);
    if (!decoded) raise_dx_error(error, path);
    if (!id.dx) return py::make_tuple(identity(id), py::none());
    return py::make_tuple(identity(id), py::str(stats));
}

// Several formats from one decoding pass: a dict of each format's name and
// its output (str or bytes, as convert() gives it).
py::dict convert_many_py(py::object source, const std::vector<std::string> &names, bool layout,
                         py::object name, bool raw, py::object data, const std::string &paper,
                         bool strict, bool force, py::object maxAmplification) {
    // names.front() below needs at least one entry.
    if (names.empty()) throw py::value_error("no format given");
    std::vector<dxconv::Format> formats;
    for (const std::string &n : names) {
        // Layout goes in as false here and is judged afterwards against the whole list, so layout
        // with text and another format together is accepted.
        const dxconv::Format f =
            convert_settings(n, false, paper, strict, force, maxAmplification).format;
        // Compares formats rather than spellings: two entries for one format would share a key in
        // the result.
        if (std::find(formats.begin(), formats.end(), f) != formats.end())
            throw py::value_error("format '" + n + "' is given twice");
        formats.push_back(f);
    }
    if (layout && std::find(formats.begin(), formats.end(), dxconv::Format::Text) == formats.end())
        throw py::value_error("layout applies to text output only");
    // Apart from the format, the settings do not depend on the name, so those of the first name
    // serve for the whole pass.
    const dxconv::ConvertSettings cs =
        convert_settings(names.front(), false, paper, strict, force, maxAmplification);
    Source s = source_from(source, name, data);
    const dxhost::Module &m = filter_module();
    Refusal r;
    bool decoded = false;
    std::string error;
    // Plain strings that outlive the block below; the Python objects are made from them once the
    // GIL is held again.
    std::vector<std::string> outs(formats.size());
    {
        py::gil_scoped_release nogil;
        dxhost::Document doc(m);
        doc.set_limits(cs.limits);
        r = open_source(doc, s, cs.force);
        if (!r.refused) {
            // Sized once and never grown, so the streams handed to the writers stay where they
            // are. Being declared before the writers, they are also destroyed after them.
            std::vector<std::ostringstream> buffers(formats.size());
            std::vector<std::unique_ptr<dxhost::Writer>> writers;
            std::vector<dxhost::Writer *> fed;
            for (size_t i = 0; i < formats.size(); ++i) {
                writers.push_back(dxconv::make_writer(formats[i], layout, buffers[i], cs.paper));
                fed.push_back(writers.back().get());
            }
            {
                // The inner scope ends the fan before any writer is reset, so it never outlives
                // the pointers in fed.
                dxhost::WriterFan fan(fed);  // one pass feeds every writer
                decoded = doc.decode(fan.writer());
            }
            error = doc.error();
            for (size_t i = 0; i < writers.size(); ++i) {
                // Asked before the reset, which destroys the writer.
                const std::string unmade = writers[i]->output_error();
                writers[i].reset();  // whatever it still holds reaches its buffer
                // The first failure is the one reported: once decoded is false, neither a later
                // writer nor the strict check replaces the error.
                if (decoded && !unmade.empty()) decoded = false, error = unmade;
                // Tested after the reset, because the writer's last output may be what puts the
                // stream into a failed state.
                if (decoded && !buffers[i]) decoded = false, error = "out of memory";
                outs[i] = std::move(buffers[i]).str();
            }
            // With strict, a decoding that finished still fails if it left any warning; the
            // message quotes the first one.
            if (decoded && cs.strict && !doc.warnings().empty())
                decoded = false, error = "damaged (strict): " + doc.warnings().front();
        }
    }
    // Must precede the decoded test: a refused source leaves decoded false too, but with an empty
    // error.
    raise_if_refused(r, s);
    if (!decoded) raise_dx_error(error, s.inMemory ? std::string() : s.path);
    py::dict d;
    for (size_t i = 0; i < formats.size(); ++i) {
        const py::str key(dxconv::name_of(formats[i]));
        // Making a str decodes the output as UTF-8; raw skips that and gives bytes for text
        // formats as well.
        if (is_text(formats[i]) && !raw)
            d[key] = py::str(outs[i]);
        else
            d[key] = py::bytes(outs[i]);
    }
    return d;
}

// One format: what convert_many gives for it alone.
py::object convert_py(py::object source, const std::string &to, bool layout, py::object name,
                      bool raw, py::object data, const std::string &paper, bool strict, bool force,
                      py::object maxAmplification) {
    // Here layout is passed along with the single format. The resulting format is kept to find the
    // output below.
    const dxconv::Format f =
        convert_settings(to, layout, paper, strict, force, maxAmplification).format;
    py::dict d = convert_many_py(source, {to}, layout, name, raw, data, paper, strict, force,
                                 maxAmplification);
    // The dictionary is keyed by the format's own name, which is looked up rather than relying on
    // the caller's spelling in to.
    return d[py::str(dxconv::name_of(f))];
}

py::list formats_py() {
    py::list out;
    for (dxconv::Format f : dxconv::all_formats())
        if (dxconv::format_built(f))  // what this build can make
            out.append(
                py::make_tuple(dxconv::name_of(f), dxconv::extension_of(f), dxconv::is_binary(f)));
    return out;
}

}  // namespace

}  // namespace dxpy

PYBIND11_MODULE(_dxfilter, m) {
    using namespace dxpy;
    m.doc() = "The DX filter module on dxconv's host layer (use the dxfilter package).";
    m.attr("__version__") = DXFILTER_VERSION;  // the project's, given by the build
    // Both arguments default to None so that either can be given alone; source_from raises
    // TypeError for both or neither.
    m.def("identify", &identify_py, py::arg("source") = py::none(), py::kw_only(),
          py::arg("data") = py::none());
    m.def("info", &info_py, py::arg("source") = py::none(), py::kw_only(),
          py::arg("data") = py::none());
    // The catalogue record of dxconv --info for the file at a path (bytes).
    m.def(
        "info_record",
        [](const py::bytes &path) {
            // Copied while the GIL is held, so the call below touches no Python object.
            const std::string p = path;
            std::string record;
            {
                py::gil_scoped_release nogil;
                bool ok = false;
                std::string error;
                record = dxconv::info_record(filter_module(), p, &ok, &error);
            }
            return record;
        },
        py::arg("path"));
    // to has no default although source before it has one, so a call with data= and no source
    // names it, as in convert_many(to=["text"], data=b).
    m.def("convert_many", &convert_many_py, py::arg("source") = py::none(), py::arg("to"),
          py::arg("layout") = false, py::arg("name") = py::none(), py::arg("raw") = false,
          py::kw_only(), py::arg("data") = py::none(), py::arg("paper") = "letter",
          py::arg("strict") = false, py::arg("force") = false,
          py::arg("max_amplification") = py::none(),
          "Several formats from one decoding pass: a dict of each format's output.");
    m.def("convert", &convert_py, py::arg("source") = py::none(), py::arg("to") = "text",
          py::arg("layout") = false, py::arg("name") = py::none(), py::arg("raw") = false,
          py::kw_only(), py::arg("data") = py::none(), py::arg("paper") = "letter",
          py::arg("strict") = false, py::arg("force") = false,
          py::arg("max_amplification") = py::none(),
          "convert(); raw=True gives the bytes of every format.");
    m.def("formats", &formats_py,
          "Every output format as (name, file name extension, output is bytes).");
    // Calling this loads the module if nothing has yet, so it raises DxError when no candidate
    // loads.
    m.def(
        "module_path", [] { return filter_module().path(); },
        "The file the filter module was loaded from (loading it if need be).");
    m.def("module_candidates", &module_candidates, "Where the filter module is looked for.");
    m.def(
        "cp437_text",
        [](int code) {
            // Checked before the cast, which would keep only the low eight bits: 321 would pass
            // for 65.
            if (code < 0 || code > 0xFF)
                throw py::value_error("not a code page 437 code: " + std::to_string(code));
            return dxhost::Cp437::instance().utf8(static_cast<uint8_t>(code));
        },
        py::arg("code"), "The character of a code page 437 code, as dxconv writes it.");
    m.attr("CHECKPOINT_SIZE") = dxhost::kEnvelopeSize;
    m.attr("RAW_CHECKPOINT_SIZE") = dxhost::Document::kCheckpointSize;
    bind_document(m);
    bind_archive(m);
}
