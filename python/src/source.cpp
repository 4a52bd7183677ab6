// Documents from a path or from bytes, and the package's exceptions.
#include "dxpy.h"

#include "host/memory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dxpy {

py::module_ types_module() {
    // Imported once; the package's __init__ has imported it before the
    // extension, so this is a dictionary look-up.
    static py::module_ *types = new py::module_(py::module_::import("dxfilter._types"));
    return *types;
}

namespace {
[[noreturn]] void raise_of(const char *cls, const std::string &reason, const std::string &path) {
    py::object type = types_module().attr(cls);
    py::object name = py::none();
    if (!path.empty())  // the file system's bytes back to the str os.fsdecode gives
        name = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
    if (!name) throw py::error_already_set();
    py::object exc = type(reason, name);
    PyErr_SetObject(type.ptr(), exc.ptr());
    throw py::error_already_set();
}
}  // namespace

void raise_dx_error(const std::string &reason, const std::string &path) {
    raise_of("DxError", reason, path);
}
void raise_not_dx(const std::string &reason, const std::string &path) {
    raise_of("NotDxError", reason, path);
}

Source source_from(py::handle obj, py::handle name, py::handle data) {
    Source s;
    if (!data.is_none()) {
        if (!obj.is_none()) throw py::type_error("give a path or data=, not both");
        obj = data;
        if (!PyBytes_Check(obj.ptr()) && !PyByteArray_Check(obj.ptr()) &&
            !PyMemoryView_Check(obj.ptr()))
            throw py::type_error(
                "data= is the document's bytes (bytes, bytearray or "
                "memoryview), not " +
                std::string(Py_TYPE(obj.ptr())->tp_name));
        s.inMemory = true;
        if (!name.is_none())
            s.name = std::string(py::bytes(py::module_::import("os").attr("fsencode")(name)));
        // bytes are immutable, so their buffer may be read without the GIL;
        // a bytearray or memoryview is copied into one first.
        s.keep = PyBytes_Check(obj.ptr())
                     ? py::reinterpret_borrow<py::bytes>(obj)
                     : py::bytes(py::reinterpret_borrow<py::object>(
                           py::module_::import("builtins").attr("bytes")(obj)));
        char *p = nullptr;
        Py_ssize_t n = 0;
        if (PyBytes_AsStringAndSize(s.keep.ptr(), &p, &n) != 0) throw py::error_already_set();
        s.data = reinterpret_cast<const uint8_t *>(p);
        s.size = static_cast<size_t>(n);
        return s;
    }
    if (obj.is_none()) throw py::type_error("give the document's path, or its bytes as data=");
    if (PyByteArray_Check(obj.ptr()) || PyMemoryView_Check(obj.ptr()))
        throw py::type_error(
            "a document's content goes through data=; a path is str, bytes or "
            "os.PathLike, not " +
            std::string(Py_TYPE(obj.ptr())->tp_name));
    if (!PyUnicode_Check(obj.ptr()) && !PyBytes_Check(obj.ptr()) &&
        !PyObject_HasAttrString(obj.ptr(), "__fspath__"))
        throw py::type_error(
            "a path is str, bytes or os.PathLike (the content goes through "
            "data=), not " +
            std::string(Py_TYPE(obj.ptr())->tp_name));
    // os.fsencode gives the file system's own bytes for the name, whatever
    // the encoding of its characters (bytes are those bytes already).
    py::object os = py::module_::import("os");
    py::bytes encoded = os.attr("fsencode")(os.attr("fspath")(obj));
    s.path = std::string(encoded);
    // As open() does: a name with a NUL byte would be cut there by the OS.
    if (s.path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    if (s.path.empty()) throw py::value_error("an empty path names no file");
    return s;
}

dxhost::Identity identify_source(const Source &s) {
    if (!s.inMemory) {
        // A FIFO or a device is no document, and reading it could wait for
        // ever.
        struct stat st;
        if (stat(s.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            dxhost::Identity id;
            id.reason = "not a regular file";
            id.osError = EINVAL;
            return id;
        }
        return dxhost::identify_file(s.path);
    }
    return dxhost::identify(s.data, std::min(s.size, dxhost::kIdentifyBytes));
}

Refusal open_source(dxhost::Document &doc, const Source &s, bool force) {
    Refusal r;
    dxhost::Identity id = identify_source(s);
    doc.set_force(force);
    if (!id.dx && (!force || id.osError)) {
        r.refused = true;
        r.notDx = id.osError == 0;
        r.reason = id.reason;
        return r;
    }
    bool opened;
    if (s.inMemory) {
        std::string why;
        dxhost::FdFile::Ptr f =
            dxhost::open_memory({static_cast<const uint8_t *>(s.data), s.size}, &why);
        if (!f) {
            r.refused = true;
            r.reason = why;
            return r;
        }
        opened = doc.open(std::move(f), s.name);
    } else {
        opened = doc.open(s.path);
    }
    if (!opened) {
        r.refused = true;
        r.reason = doc.error();
    }
    return r;
}

void raise_if_refused(const Refusal &r, const Source &s) {
    if (!r.refused) return;
    if (r.notDx) raise_not_dx(r.reason, s.inMemory ? std::string() : s.path);
    raise_dx_error(r.reason, s.inMemory ? std::string() : s.path);
}

}  // namespace dxpy
