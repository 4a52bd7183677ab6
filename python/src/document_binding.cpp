#include "document_binding.h"

#include "call_recorder.h"
#include "dxpy.h"
#include "host/checkpoint_envelope.h"

#include <array>
#include <memory>
#include <mutex>
#include <span>

namespace dxpy {

namespace {

class PyDocument {
  public:
    PyDocument(py::object source, py::object name, py::object data)
        : source_(source_from(source, name, data)) {
        const dxhost::Module &m = filter_module();
        doc_ = std::make_unique<dxhost::Document>(m);
        Refusal r;
        bool started = false;
        {
            py::gil_scoped_release nogil;
            r = open_source(*doc_, source_);
            // begin and the section call: the first calls the iterator gives
            if (!r.refused) started = doc_->start(recorder_);
            if (started) print_ = dxhost::print_of(*doc_);
        }
        raise_if_refused(r, source_);
        if (!started) raise_dx_error(doc_->error(), path_for_errors());
    }

    // The next call, stepping through the next paragraph when those read
    // are used up; StopIteration at the end.
    py::object next() {
        Busy busy(*this);
        if (!fill()) throw py::stop_iteration();
        return take(CallTypes::get());
    }

    // The calls up to and including the next paragraph end (or the end of
    // the document); an empty list once the document has ended.
    py::list next_paragraph() {
        Busy busy(*this);
        py::list out;
        const CallTypes &types = CallTypes::get();
        if (!pending() && !fill()) return out;
        for (;;) {
            while (pending()) out.append(take(types));
            // A step ends at a paragraph end; the calls start() gave (the
            // section call) belong to the first paragraph.
            if (stepped_ || !fill()) break;
        }
        return out;
    }

    py::bytes checkpoint(bool raw) {
        Busy busy(*this);
        if (!stepped_)
            raise_dx_error(
                "no paragraph has been read yet: a checkpoint is taken at a paragraph end, so "
                "read one first (next_paragraph(), or iterate until a paragraph end), then "
                "take it; to begin at the start again, open a new Document",
                path_for_errors());
        if (pending())
            raise_dx_error(
                "a checkpoint is taken between paragraphs: calls of this one are "
                "still to be read",
                path_for_errors());
        // After the end there is nothing to resume: the module's state there
        // stands behind the end marker, where a resumed read would decode
        // whatever bytes follow it as text.
        if (doc_->ended())
            raise_dx_error("the document has ended: there is no paragraph to resume at",
                           path_for_errors());
        std::array<uint8_t, dxhost::kEnvelopeSize> cp{};
        const bool taken =
            raw ? doc_->checkpoint(std::span(cp).first<dxhost::Document::kCheckpointSize>())
                : dxhost::sealed_checkpoint(*doc_, print_, cp);
        if (!taken) raise_dx_error("the document is closed", path_for_errors());
        const size_t n = raw ? dxhost::Document::kCheckpointSize : dxhost::kEnvelopeSize;
        return py::bytes(reinterpret_cast<const char *>(cp.data()), n);
    }

    void resume(py::bytes state, bool raw) {
        Busy busy(*this);
        std::string cp = state;
        const auto *bytes = reinterpret_cast<const uint8_t *>(cp.data());
        if (raw && cp.size() != dxhost::Document::kCheckpointSize)
            throw py::value_error("a raw checkpoint is " +
                                  std::to_string(dxhost::Document::kCheckpointSize) +
                                  " bytes, not " + std::to_string(cp.size()));
        if (!raw && cp.size() == dxhost::Document::kCheckpointSize)
            throw py::value_error("not a checkpoint of checkpoint(): these " +
                                  std::to_string(cp.size()) +
                                  " bytes look like a raw one; resume(state, raw=True) takes "
                                  "those unchecked");
        using dxhost::Resumed;
        Resumed r;
        std::string why;
        {
            py::gil_scoped_release nogil;
            const std::span<const uint8_t> given(bytes, cp.size());
            r = raw ? (doc_->resume(given.first<dxhost::Document::kCheckpointSize>())
                           ? Resumed::Done
                           : Resumed::Unmoved)
                    : dxhost::resume_sealed(*doc_, print_, given, &why);
        }
        // A refused envelope leaves the Document where it stood.
        if (r == Resumed::Refused) throw py::value_error(why);
        const bool ok = r == Resumed::Done;
        // What was read but not taken belongs to the old place.
        drop();
        stepped_ = true;
        if (!ok)
            raise_dx_error("cannot resume from this checkpoint in this document",
                           path_for_errors());
    }

    uint32_t position() {
        Busy busy(*this);
        return doc_->position();
    }
    bool ended() const { return doc_->ended() && !pending(); }
    const dxhost::DocumentInfo &info() const { return doc_->info(); }
    py::object path() const {
        if (source_.inMemory) return py::none();
        return py::module_::import("os").attr("fsdecode")(py::bytes(source_.path));
    }
    void close() {
        Busy busy(*this, true);
        doc_->close();
        closed_ = true;
        drop();
    }

  private:
    // One thread at a time: the GIL is released while the module decodes.
    // A closed Document has no instance left to read with.
    struct Busy {
        explicit Busy(PyDocument &d, bool closing = false) : lock(d.lock_, std::try_to_lock) {
            if (!lock.owns_lock())
                throw std::runtime_error("the Document is in use by another thread");
            if (d.closed_ && !closing)
                raise_dx_error("the document is closed", d.path_for_errors());
        }
        std::unique_lock<std::mutex> lock;
    };

    std::string path_for_errors() const { return source_.inMemory ? std::string() : source_.path; }

    bool pending() const { return next_ < recorder_.calls().size(); }

    // The next call read and not yet taken, as its Python record; a run of
    // text gives one SoChar at a time.
    py::object take(const CallTypes &types) {
        const RecordedCall &c = recorder_.calls()[next_];
        if (c.kind != kTextRun) {
            ++next_;
            return types.make(c);
        }
        RecordedCall one{CallKind::Char,
                         {recorder_.text()[static_cast<size_t>(c.arg[0]) + inRun_], 0, 0, 0}};
        if (++inRun_ == static_cast<size_t>(c.arg[1])) {
            ++next_;
            inRun_ = 0;
        }
        return types.make(one);
    }

    void drop() {
        recorder_.clear();
        next_ = 0;
        inRun_ = 0;
    }

    // Makes sure a call is waiting; false at the end of the document.
    bool fill() {
        if (pending()) return true;
        drop();
        while (recorder_.calls().empty()) {
            if (doc_->ended()) return false;
            dxhost::Document::Step s;
            {
                py::gil_scoped_release nogil;
                s = doc_->step();
            }
            stepped_ = true;
            if (s == dxhost::Document::Step::Failed)
                raise_dx_error(doc_->error(), path_for_errors());
        }
        return true;
    }

    Source source_;
    std::unique_ptr<dxhost::Document> doc_;
    dxhost::DocumentPrint print_;  // what its checkpoints carry
    CallRecorder recorder_;
    size_t next_ = 0;       // the next record of recorder_.calls() to take
    size_t inRun_ = 0;      // within a run of text: the codes of it taken
    bool stepped_ = false;  // the calls held came from a step (not from start())
    bool closed_ = false;
    std::mutex lock_;
};

}  // namespace

void bind_document(py::module_ &m) {
    py::class_<PyDocument>(m, "Document", R"doc(
A DX document read through the filter module, one routine call at a time.

Document(source) opens a path (str, bytes or os.PathLike; a NUL byte in it
raises ValueError, as open() does); Document(data=b"...") opens the
document's bytes (with `name`, the file name they came from, if wanted).
Iterating gives every call from where the document stands to its end, one
record per call (dxfilter.SoChar(ch=72), dxfilter.SoBreak(kind=1, zero=0),
...), in the order and with the arguments of dxconv's trace format.

The module stops at every paragraph end: next_paragraph() gives the calls up
to and including the next one.  Between paragraphs, checkpoint() returns the
whole decoding state as bytes, and resume(state) in this or any other
Document on the same document goes on from there.

Raises NotDxError when the source is not a DX document, DxError when it
cannot be read.
)doc")
        .def(py::init<py::object, py::object, py::object>(), py::arg("source") = py::none(),
             py::arg("name") = py::none(), py::kw_only(), py::arg("data") = py::none())
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &PyDocument::next)
        .def("next_paragraph", &PyDocument::next_paragraph, R"doc(
The calls of the next paragraph, up to and including its paragraph end (or
the end of the document), as a list; [] once the document has ended.  The
first paragraph's list starts with the section call.  Calls already taken
by iterating are not given again.)doc")
        .def("checkpoint", &PyDocument::checkpoint, py::arg("raw") = false, R"doc(
The decoding state between two paragraphs, as CHECKPOINT_SIZE bytes: the
module's state record (with the stream position in it) in an envelope that
names its version and the document it belongs to (its size and a hash of
its first and last 4 KiB).  raw=True gives the module's RAW_CHECKPOINT_SIZE
bytes alone.  Raises DxError while calls of the current paragraph are still
to be read, and once the document has ended.)doc")
        .def("resume", &PyDocument::resume, py::arg("state"), py::arg("raw") = false, R"doc(
Goes on from a checkpoint taken in this or another Document on the same
document: the next call is the first after that paragraph end.  Calls read
but not yet taken are dropped.  Raises ValueError, leaving the Document as
it was, for bytes that are no checkpoint, one of another envelope version
or module, or one of another document; DxError when the module cannot move
to the checkpoint's place.  raw=True takes the module's raw bytes
(checkpoint(raw=True)) unchecked.)doc")
        .def("close", &PyDocument::close, "Releases the module's instance and the file.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PyDocument &d, py::args) { d.close(); })
        .def_property_readonly("path", &PyDocument::path,
                               "The path it was opened from; None for bytes.")
        .def_property_readonly(
            "generation", [](const PyDocument &d) { return d.info().generation; },
            "\"3.0\" or \"3.1\".")
        .def_property_readonly(
            "format_name", [](const PyDocument &d) { return d.info().formatName; },
            "The module's name for the format, e.g. \"DEC DX 3.1\".")
        .def_property_readonly(
            "size", [](const PyDocument &d) { return d.info().size; }, "The size in bytes.")
        .def_property_readonly("position", &PyDocument::position,
                               "The stream position the next paragraph is read from.")
        .def_property_readonly("ended", &PyDocument::ended,
                               "True once every call up to the end has been taken.");
}

}  // namespace dxpy
