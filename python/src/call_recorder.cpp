/*
 * Gathers filter calls as compact records and turns them into Python objects on request.
 * Neighbouring text codes share one record, which holds an offset and a length into a common byte
 * buffer; other calls keep their integers in the record itself. The Python classes are checked
 * once against the extension's table, after which a record's kind indexes straight into them.
 */
#include "call_recorder.h"

#include "dxpy.h"

namespace dxpy {

void CallRecorder::on_text(const uint8_t *codes, size_t n) {
    if (n == 0) return;
    // Runs are cut below 2^31 codes, so that offsets and lengths fit.
    constexpr size_t kMaxRun = 1u << 30;
    // A run grows only while it is the last record: "ab" then "c" gives offset 0, length 3, and
    // after some other call "d" starts a new run at offset 3. The offset is the buffer's size
    // before the insert, so the record must be pushed first.
    if (calls_.empty() || calls_.back().kind != kTextRun ||
        static_cast<size_t>(calls_.back().arg[1]) + n > kMaxRun || text_.size() + n > kMaxRun)
        calls_.push_back({kTextRun, {static_cast<int32_t>(text_.size()), 0, 0, 0}});
    text_.insert(text_.end(), codes, codes + n);
    calls_.back().arg[1] += static_cast<int32_t>(n);
}

void CallRecorder::on_char(int32_t ch) {
    // The unsigned cast also sends negative values to a Char record, since -1 becomes 0xFFFFFFFF.
    if (static_cast<uint32_t>(ch) <= 0xFF) {
        const auto code = static_cast<uint8_t>(ch);
        on_text(&code, 1);
    } else {
        add(CallKind::Char, ch);
    }
}

const CallTypes &CallTypes::get() {
    static CallTypes *types = nullptr;
    if (types) return *types;
    auto *t = new CallTypes;
    py::tuple classes = types_module().attr("CALL_TYPES");
    if (classes.size() != kCallKindCount)
        throw py::import_error("dxfilter._types.CALL_TYPES does not match the extension");
    for (size_t i = 0; i < kCallKindCount; ++i) {
        py::object cls = classes[i];
        py::object fields = cls.attr("_fields");
        if (py::str(cls.attr("__name__")).cast<std::string>() != kCallKinds[i].name ||
            py::len(fields) != static_cast<size_t>(kCallKinds[i].args))
            throw py::import_error(std::string("dxfilter._types: ") + kCallKinds[i].name +
                                   " does not match the extension");
        t->types_[i] = cls;
    }
    // Stored only once every class has passed, so a failed check is repeated at the next call. The
    // object is never deleted, so its Python references are not dropped at process exit.
    types = t;
    return *types;
}

py::object CallTypes::make(const RecordedCall &c) const {
    const auto i = static_cast<size_t>(c.kind);
    const int n = kCallKinds[i].args;
    // A tuple subclass is made as a tuple of its fields: tuple.__new__.
    PyObject *args = PyTuple_New(n);
    if (!args) throw py::error_already_set();
    for (int k = 0; k < n; ++k) {
        PyObject *v = PyLong_FromLong(c.arg[k]);
        if (!v) {
            Py_DECREF(args);
            throw py::error_already_set();
        }
        // Takes over the reference to `v`, so releasing `args` also releases the items already
        // placed.
        PyTuple_SET_ITEM(args, k, v);
    }
    // tp_new expects an argument tuple, so the fields are wrapped as its single argument: (3, 7)
    // is passed as ((3, 7),). `call` then owns `args`, and one release frees both.
    PyObject *call = PyTuple_New(1);
    if (!call) {
        Py_DECREF(args);
        throw py::error_already_set();
    }
    PyTuple_SET_ITEM(call, 0, args);
    PyObject *obj =
        PyTuple_Type.tp_new(reinterpret_cast<PyTypeObject *>(types_[i].ptr()), call, nullptr);
    Py_DECREF(call);
    if (!obj) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(obj);
}

}  // namespace dxpy
