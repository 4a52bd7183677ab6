// Shared pieces of the Python extension: the filter module, the package's
// exceptions, and documents opened from a path or from bytes.
#pragma once

#include "host/document.h"
#include "host/identify.h"
#include "host/module.h"
#include "writers/convert_job.h"
#include "writers/formats.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace dxpy {

namespace py = pybind11;

// The filter module, loaded on first use (called with the GIL held, which
// serialises the load).  Raises DxError when no candidate loads.
const dxhost::Module &filter_module();
// Where filter_module() looks, in order (host/module_lookup.h): the module
// named by $DXFILTER_MODULE (or $DXCONV_MODULE) alone when one is set;
// else libdxfilter.so.1 and libdxfilter.so beside the extension's own file,
// in the build tree's and the installation's library directories relative to
// it, then the dynamic loader's search.
std::vector<std::string> module_candidates();

// dxfilter._types, where the exception and record classes live.
py::module_ types_module();
[[noreturn]] void raise_dx_error(const std::string &reason, const std::string &path);
[[noreturn]] void raise_not_dx(const std::string &reason, const std::string &path);

// A document source as the caller gave it: a path (str, bytes or
// os.PathLike; a NUL byte in it raises ValueError, as open() does) or, with
// `data`, the document's bytes (bytes, bytearray, memoryview).  Taken apart
// with the GIL held; the bytes stay owned by `keep`, an immutable bytes
// object.
struct Source {
    std::string path;  // the path, or "" for a document in memory
    bool inMemory = false;
    // For bytes: the file name the writers show (HTML's title, RTF's), ""
    // for none.
    std::string name;
    py::bytes keep;
    const uint8_t *data = nullptr;
    size_t size = 0;
};
Source source_from(py::handle obj, py::handle name = py::none(), py::handle data = py::none());

// The format named `name` (as --to takes it); ValueError for an unknown one
// or one this build lacks.
dxconv::Format format_of(const std::string &name);

// The choices dxconv's command line has, from the keyword arguments of
// convert() and of the bulk job: the format, --layout, --paper (letter or
// a4), --strict, --force, --max-amplification (None: the default).
// ValueError for a choice that does not fit.
dxconv::ConvertSettings convert_settings(const std::string &to, bool layout,
                                         const std::string &paper, bool strict, bool force,
                                         py::object maxAmplification);

// The archive rules of the host library for the bulk job (archive_binding.cpp).
void bind_archive(py::module_ &m);

// Why a source cannot be decoded: an OS failure, or not a DX document.
struct Refusal {
    bool refused = false;
    bool notDx = false;
    std::string reason;
};

// Without the GIL.  The identity of the source by the host's rule.
dxhost::Identity identify_source(const Source &s);
// Without the GIL.  Identifies the source and opens `doc` on it.
// With `force`, a source that is not a DX document is opened all the same
// (one that cannot be read still is refused).
Refusal open_source(dxhost::Document &doc, const Source &s, bool force = false);
// With the GIL: raises the refusal's exception when there is one.
void raise_if_refused(const Refusal &r, const Source &s);

}  // namespace dxpy
