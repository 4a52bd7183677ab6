// dxfilter._dxfilter: the filter module for Python, on dxconv's host layer.
// The functions here take the GIL off while the module decodes, so threads
// convert in parallel.
#include "call_recorder.h"
#include "document_binding.h"
#include "dxpy.h"

#include "host/cp437.h"
#include "host/doc_stats.h"
#include "host/json.h"
#include "writers/formats.h"

#include <pybind11/stl.h>

#include <sstream>

namespace dxpy {

namespace {

// Formats whose output is UTF-8 (or ASCII) text and comes back as str; any
// other format's output comes back as bytes, so that a format added to the
// table arrives whole even before it is listed here.
constexpr dxconv::Format kTextFormats[] = {
    dxconv::Format::Text, dxconv::Format::Html, dxconv::Format::Rtf, dxconv::Format::Trace};

bool isText(dxconv::Format f) {
    for (dxconv::Format t : kTextFormats)
        if (t == f)
            return true;
    return false;
}

dxconv::Format formatOf(const std::string &name) {
    if (auto f = dxconv::formatNamed(name))
        return *f;
    std::string known;
    for (dxconv::Format f : dxconv::allFormats())
        known += (known.empty() ? "" : ", ") + std::string(dxconv::nameOf(f));
    throw py::value_error("unknown format '" + name + "' (one of " + known + ")");
}

py::object identity(const dxhost::Identity &id) {
    return typesModule().attr("Identity")(id.dx, id.generation, id.formatName, id.reason);
}

py::object identifyPy(py::object source) {
    Source s = sourceFrom(source);
    dxhost::Identity id;
    {
        py::gil_scoped_release nogil;
        id = identifySource(s);
    }
    if (id.osError)
        raiseDxError(id.reason, s.inMemory ? std::string() : s.path);
    return identity(id);
}

// The identity and, for a DX document, the figures statsJson writes, as JSON
// text; dxfilter.info() makes the dictionary.
py::tuple infoPy(py::object source) {
    Source s = sourceFrom(source);
    const dxhost::Module &m = filterModule();
    dxhost::Identity id;
    Refusal r;
    std::string stats;
    bool decoded = true;
    std::string error;
    {
        py::gil_scoped_release nogil;
        id = identifySource(s);
        if (id.dx) {
            dxhost::Document doc(m);
            r = openSource(doc, s);
            if (!r.refused) {
                dxhost::StatsWriter w;
                decoded = doc.decode(w);
                error = doc.error();
                dxhost::DocStats figures = w.stats();
                figures.warnings = doc.warnings();
                stats = dxhost::statsJson(figures);
            }
        }
    }
    const std::string path = s.inMemory ? std::string() : s.path;
    if (id.osError)
        raiseDxError(id.reason, path);
    if (r.refused)
        raiseIfRefused(r, s);
    if (!decoded)
        raiseDxError(error, path);
    if (!id.dx)
        return py::make_tuple(identity(id), py::none());
    return py::make_tuple(identity(id), py::str(stats));
}

py::object convertPy(py::object source, const std::string &to, bool layout, py::object name,
                     bool raw) {
    const dxconv::Format format = formatOf(to);
    Source s = sourceFrom(source, name);
    const dxhost::Module &m = filterModule();
    Refusal r;
    bool decoded = false;
    std::string error, out;
    {
        py::gil_scoped_release nogil;
        dxhost::Document doc(m);
        r = openSource(doc, s);
        if (!r.refused) {
            std::ostringstream buffer;
            auto writer = dxconv::makeWriter(format, layout, buffer);
            decoded = doc.decode(*writer);
            writer.reset(); // whatever it still holds reaches the buffer
            error = doc.error();
            if (decoded && !buffer)
                decoded = false, error = "out of memory";
            out = std::move(buffer).str();
        }
    }
    raiseIfRefused(r, s);
    if (!decoded)
        raiseDxError(error, s.inMemory ? std::string() : s.path);
    if (isText(format) && !raw)
        return py::str(out);
    return py::bytes(out);
}

py::list formatsPy() {
    py::list out;
    for (dxconv::Format f : dxconv::allFormats())
        out.append(py::make_tuple(dxconv::nameOf(f), dxconv::extensionOf(f), !isText(f)));
    return out;
}

} // namespace

} // namespace dxpy

PYBIND11_MODULE(_dxfilter, m) {
    using namespace dxpy;
    m.doc() = "The DX filter module on dxconv's host layer (use the dxfilter package).";
    m.def("identify", &identifyPy, py::arg("source"));
    m.def("info", &infoPy, py::arg("source"));
    m.def("convert", &convertPy, py::arg("source"), py::arg("to") = "text",
          py::arg("layout") = false, py::arg("name") = py::none(), py::arg("raw") = false,
          "convert(); raw=True gives the bytes of every format (for writing files).");
    m.def("formats", &formatsPy,
          "Every output format as (name, file name extension, output is bytes).");
    m.def("module_path", [] { return filterModule().path(); },
          "The file the filter module was loaded from (loading it if need be).");
    m.def("module_candidates", &moduleCandidates, "Where the filter module is looked for.");
    m.def(
        "cp437_text",
        [](int code) {
            if (code < 0 || code > 0xFF)
                throw py::value_error("not a code page 437 code: " + std::to_string(code));
            return dxhost::Cp437::instance().utf8(static_cast<uint8_t>(code));
        },
        py::arg("code"), "The character of a code page 437 code, as dxconv writes it.");
    m.attr("CHECKPOINT_SIZE") = dxhost::Document::kCheckpointSize;
    bindDocument(m);
}
