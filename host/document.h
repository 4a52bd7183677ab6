// One document on the module: binds a file to a fresh instance, installs
// routines that forward every call to a Writer, and drives the reads.
//
//     dxhost::Module module;
//     dxhost::load_module(module, dxhost::choose_module("", dxhost::program_module_search()));
//     dxhost::Document doc(module);
//     if (doc.open("letter.dx") && doc.decode(myWriter)) ...
#pragma once

#include "host/host_file.h"
#include "host/identify.h"
#include "host/module.h"
#include "host/writer.h"

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <vector>

namespace dxhost {

// What one document may cost.  The module's work on a document is counted
// as the routine calls it makes plus the bytes the host file serves it,
// less a refill allowance of kRefillAllowance bytes per read call: each
// call, which ends at a paragraph end, goes back to the last ruler and
// forward again, and refills its 2048-byte buffer at both places whatever
// the ruler's length.  A document whose work passes amplification x its
// size + kAllowance is stopped.  The writer's documents of every kind stay
// below 4 x their size, a document of empty paragraphs under a ruler of 99
// stops near 60 x.  The rules of the format let a small document cost far
// more (a long ruler read and sent again at every paragraph end: quadratic
// in the document's size); the bound keeps every document to linear time.
struct DecodeLimits {
    static constexpr double kDefaultAmplification = 256;
    static constexpr uint64_t kAllowance = 1u << 20;  // covers a tiny document's first buffers
    static constexpr uint64_t kRefillAllowance = 2 * 2048;  // per read call
    double amplification = kDefaultAmplification;
    // The work allowed for a document of `size` bytes.
    uint64_t work_for(uint64_t size) const {
        double w = amplification * static_cast<double>(size) + static_cast<double>(kAllowance);
        return w >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(w);
    }
};

// Opens an input of a conversion: a path, or "-" for standard input.  A
// stream is judged by its first bytes before it is spooled (unless `force`),
// so that a device or a pipe of something else is refused at once with
// "not a DX document (reason)".  Null with *why set when it cannot be had.
FdFile::Ptr open_input(const std::string &input, bool force, std::string *why);

class Document {
  public:
    explicit Document(const Module &module);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Opens the file and the document on it (VwStreamOpen).  False, with
    // error() set, when the file cannot be opened, is not a DX document by
    // the rule of host/identify.h (error "not a DX document (reason)",
    // unless set_force), or the document is empty.
    bool open(const std::string &path);
    // The same over a file the caller has opened; the Document owns it.
    bool open(FdFile::Ptr file, const std::string &path);

    // Open documents that fail identification as well.
    void set_force(bool force) { force_ = force; }
    void set_limits(const DecodeLimits &limits) { limits_ = limits; }

    // Decodes the whole document into `w`: begin, every routine call, end.
    // The module is asked to stop at each paragraph end, so each read call
    // covers one paragraph.  False, with error() set, when the OS failed a
    // read of the file: the module then saw the end of the data, and the
    // writer has what came before.
    bool decode(Writer &w);

    // Paragraph by paragraph, for hosts that page through a document (a
    // viewer, an iterator over the calls).  start() hands the writer its
    // begin and the section call; each step() is one read call, up to and
    // including the next paragraph end or the end of the document; finish()
    // hands the writer its end.  Between steps a checkpoint takes the whole
    // decoding state with the stream position; resume() restores one into
    // this or any other Document open on the same file, so that the next
    // step goes on from that paragraph end.  The work from start() on is
    // bound as decode()'s is (DecodeLimits): past it, the step fails with
    // too_costly().
    enum class Step {
        Paragraph,  // a paragraph end was passed on; more may follow
        End,        // the end of the document was passed on (or had been)
        Failed,     // error() says why: not started, no progress, read error, too costly
    };
    static constexpr size_t kCheckpointSize = DX_SAVE_SIZE;
    static_assert(kCheckpointSize == sizeof(DxSave));
    // The module's state, as a host keeps it.
    using Checkpoint = std::array<uint8_t, kCheckpointSize>;
    bool start(Writer &w);
    Step step();
    void finish();
    bool ended() const { return ended_; }
    // The stream position the next step reads from.
    uint32_t position();
    // Between steps: writes the module's state to `out`.
    bool checkpoint(std::span<uint8_t, kCheckpointSize> out);
    // Restores kCheckpointSize bytes that checkpoint() wrote (here or in
    // another Document on the same file).  False when the document is not
    // open or the module cannot move its stream to the checkpoint's place;
    // decoding must then not go on from it.
    bool resume(std::span<const uint8_t, kCheckpointSize> in);
    // The alignment the module last sent, as a checkpoint records it
    // (DxSave::curAlign; 0 before any).  A host that resumes from a bare
    // state into a fresh writer hands it on first: the module repeats the
    // last ruler at every read call, but not its alignment when that is
    // the one in force.
    static int32_t alignment_in(std::span<const uint8_t, kCheckpointSize> state);

    // The bytes of the document the module has reached are added to this
    // counter as it goes (FdFile::set_progress_counter): its size in all.
    void set_progress_counter(std::atomic<uint64_t> *counter);
    // What it has been given so far.
    uint64_t reached() const { return file_ ? file_->reached() : 0; }

    const DocumentInfo &info() const { return info_; }
    // Copies up to `n` bytes of the file from `at` without moving the
    // module's stream (FdFile::peek); 0 when nothing is open.
    size_t peek(uint64_t at, std::span<uint8_t> out) { return file_ ? file_->peek(at, out) : 0; }
    const std::string &error() const { return error_; }
    // What decode(), or the step() that reached the end, found damaged in
    // the document: framing broken or cut short, text or controls after the
    // end marker (host/damage.h).  One short line each.
    const std::vector<std::string> &warnings() const { return warnings_; }
    // The module's work on the document so far (see DecodeLimits).
    uint64_t work() const;
    // Whether decode() or a step() stopped the document for its cost.
    bool too_costly() const { return tooCostly_; }

    // Releases the instance and closes the file (the destructor does it too).
    void close();

  private:
    static Document *self(VwUser u) { return reinterpret_cast<Document *>(u); }

    // The routines installed in the instance; the first user word carries
    // the Document.
    static int32_t rtn_char(int32_t ch, VwUser u1, VwUser u2);
    static int32_t rtn_special(int32_t code, int32_t count, VwUser u1, VwUser u2);
    static int32_t rtn_attr(int32_t attr, int32_t on, VwUser u1, VwUser u2);
    static int32_t rtn_pitch(int32_t value, VwUser u1, VwUser u2);
    static int32_t rtn_align(int32_t align, VwUser u1, VwUser u2);
    static int32_t rtn_indents(int32_t left, int32_t right, int32_t first, VwUser u1, VwUser u2);
    static int32_t rtn_tabs_begin(VwUser u1, VwUser u2);
    static int32_t rtn_tabs_end(VwUser u1, VwUser u2);
    static int32_t rtn_tab(const SoTabStop *stop, VwUser u1, VwUser u2);
    static int32_t rtn_margins(int32_t left, int32_t right, VwUser u1, VwUser u2);
    static int32_t rtn_break(int32_t kind, int32_t flags, VwUser u1, VwUser u2);
    static int32_t rtn_section(int32_t section, VwUser u1, VwUser u2);
    static int32_t rtn_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after,
                               VwUser u1, VwUser u2);

    static Writer &writer_of(VwUser u1);
    void install_routines();
    uint32_t stream_position(DxSave *save = nullptr);
    // Calls a read entry of the module with its reads counted (DecodeLimits).
    void metered(int32_t (*entry)(VwCharStream *, DxProc *));
    // Whether the work so far passes the limit; sets the error when it does.
    bool over_budget();
    // After the end of the document: the warnings about its damage
    // (host/damage.h), from where the module stands.
    void check_framing();
    // Hands the gathered characters to the writer.
    void flush_text() {
        if (textLen_) pass_text();
    }
    // Out of line, so that SoChar's common case stays a few instructions;
    // both return SoChar's result.
    [[gnu::noinline]] int32_t pass_text();
    [[gnu::noinline]] int32_t pass_char(int32_t ch);

    const Module &module_;
    DxProc *proc_ = nullptr;
    VwCharStream *stream_ = nullptr;
    FdFile::Ptr file_;
    Writer *writer_ = nullptr;
    bool ended_ = false;
    bool force_ = false;
    bool tooCostly_ = false;
    DecodeLimits limits_;
    uint64_t calls_ = 0;    // routine calls of the module, for the work count
    uint64_t charged_ = 0;  // bytes served to it beyond each call's refill allowance
    // SoChar comes for nearly every byte of a document: its codes gather
    // here and reach the writer as runs (Writer::on_text), before any other
    // routine reaches it and when a read call returns, so the writer sees
    // every call in document order.
    static constexpr size_t kTextRun = 4096;
    size_t textLen_ = 0;
    uint8_t text_[kTextRun];
    DocumentInfo info_;
    std::string error_;
    std::vector<std::string> warnings_;
    // The first bytes of the file, for identification and the framing checks.
    uint8_t head_[kIdentifyBytes];
    size_t headLen_ = 0;
};

}  // namespace dxhost
