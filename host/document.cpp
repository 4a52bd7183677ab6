/*
 * Runs one document through the module and passes what it decodes to a Writer. open() checks the
 * file, then sets up the instance, the stream and the routines in that order; decode() makes one
 * read call after another, and the routines, called back during each, forward to the writer.
 * Characters gather in text_ and are flushed before any other call is forwarded, which keeps
 * document order. Reads are metered against a work budget, and the loop also stops when the
 * position no longer moves. close() undoes the setup in reverse.
 */
#include "host/document.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "host/damage.h"
#include "host/paths.h"

namespace dxhost {

namespace {

// The generation that goes with each format name the module reports.
struct Generation {
    const char *formatName;
    const char *generation;
};
constexpr Generation kGenerations[] = {
    {"DEC DX 3.0 and below", "3.0"},
    {"DEC DX 3.1", "3.1"},
};

template <typename Fn>
SoRtn as_rtn(Fn fn) {
    // The routines differ in their parameters but the instance takes one pointer type, so the
    // compiler cannot check the pairing: each SO_ code must be given the routine with its own
    // parameter list.
    return reinterpret_cast<SoRtn>(fn);
}

}  // namespace

FdFile::Ptr open_input(const std::string &input, bool force, std::string *why) {
    const FdFile::FirstLook look = force ? nullptr : first_look_is_dx;
    // dup gives the UniqueFd a descriptor of its own, so closing that one leaves standard input
    // open.
    return input == "-" ? FdFile::spool(UniqueFd(dup(STDIN_FILENO)), ".", why, false, look)
                        : FdFile::open(input, why, look);
}

Document::Document(const Module &module) : module_(module) {}

Document::~Document() { close(); }

void Document::close() {
    const Entries &e = module_.entries();
    if (stream_) {
        HostFile back = nullptr;
        // Both stream calls take proc_, so the instance is freed after them, and file_ goes last
        // because the stream works on its handle. The pointer in back is dropped because file_
        // still owns the file.
        e.streamClose(stream_, proc_);
        e.localDown(stream_, &back, proc_);  // hands our file back, unclosed
        stream_ = nullptr;
    }
    if (proc_) {
        e.freeProc(proc_);
        proc_ = nullptr;
    }
    file_.reset();
}

bool Document::open(const std::string &path) {
    std::string why;
    FdFile::Ptr f = FdFile::open(path, &why, force_ ? nullptr : first_look_is_dx);
    // A failure here leaves a document that is already open as it was, since only the other
    // overload calls close().
    if (!f) {
        error_ = why;
        return false;
    }
    return open(std::move(f), path);
}

bool Document::open(FdFile::Ptr owned, const std::string &path) {
    close();
    error_.clear();
    file_ = std::move(owned);
    FdFile *const file = file_.get();
    info_ = DocumentInfo{};
    info_.path = path;
    info_.baseName = base_name(path);
    // The size at opening serves twice later: as the base of the work budget and as openedSize in
    // the damage check.
    info_.size = file->size();
    warnings_.clear();
    tooCostly_ = false;
    headLen_ = file->peek(0, head_);
    if (!force_ && !file->can_move()) {
        error_ = "a stream that cannot move (take it in with FdFile::spool)";
        return false;
    }
    if (!force_) {
        if (file->os_error()) {
            error_ = std::strerror(file->os_error());
            return false;
        }
        Identity id = identify(head_, headLen_);
        if (!id.dx) {
            error_ = "not a DX document (" + id.reason + ")";
            return false;
        }
    }
    // Checked after the identification, so that a file that is not DX is refused for that reason
    // even when no module is loaded.
    if (!module_.loaded()) {
        error_ = "no module loaded";
        return false;
    }

    const Entries &e = module_.entries();
    proc_ = e.allocProc();
    if (!proc_) {
        error_ = "out of memory";
        return false;
    }
    e.localUp(file_->handle(), &stream_, proc_);
    if (!stream_) {
        error_ = "out of memory";
        return false;
    }
    install_routines();

    VwFileInfo fi{};
    if (e.streamOpen(stream_, 0, 0, &fi, proc_) != 0) {
        error_ = file_->os_error() ? std::strerror(file_->os_error()) : "empty document";
        return false;
    }
    fi.name[sizeof fi.name - 1] = '\0';
    info_.formatName = fi.name;
    // A name outside the table leaves generation at its DocumentInfo default.
    for (const Generation &g : kGenerations)
        if (info_.formatName == g.formatName) info_.generation = g.generation;
    return true;
}

void Document::set_progress_counter(std::atomic<uint64_t> *counter) {
    // The counter goes to the file open now, and with none open the call does nothing, so it must
    // follow open() and be repeated for the next file.
    if (file_) file_->set_progress_counter(counter);
}

void Document::install_routines() {
    const Entries &e = module_.entries();
    // The module hands this address back to each routine, where self() turns it into the Document
    // again, so the object must stay in place while the instance lives.
    e.setUser(reinterpret_cast<VwUser>(this), 0, proc_);
    e.setSoRtn(SO_CHAR, as_rtn(&rtn_char), proc_);
    e.setSoRtn(SO_SPECIAL, as_rtn(&rtn_special), proc_);
    e.setSoRtn(SO_ATTR, as_rtn(&rtn_attr), proc_);
    e.setSoRtn(SO_PITCH, as_rtn(&rtn_pitch), proc_);
    e.setSoRtn(SO_ALIGN, as_rtn(&rtn_align), proc_);
    e.setSoRtn(SO_INDENTS, as_rtn(&rtn_indents), proc_);
    e.setSoRtn(SO_TABS_BEGIN, as_rtn(&rtn_tabs_begin), proc_);
    e.setSoRtn(SO_TABS_END, as_rtn(&rtn_tabs_end), proc_);
    e.setSoRtn(SO_TAB, as_rtn(&rtn_tab), proc_);
    e.setSoRtn(SO_MARGINS, as_rtn(&rtn_margins), proc_);
    e.setSoRtn(SO_BREAK, as_rtn(&rtn_break), proc_);
    e.setSoRtn(SO_SECTION, as_rtn(&rtn_section), proc_);
    e.setSoRtn(SO_SPACING, as_rtn(&rtn_spacing), proc_);
}

uint32_t Document::stream_position(DxSave *out) {
    const Entries &e = module_.entries();
    DxSave save;
    // streamTell goes before getData, so that the copied state carries the current position in
    // savedPos.
    e.streamTell(stream_, proc_);
    e.getData(&save, proc_);
    if (out) *out = save;
    return save.savedPos;
}

uint64_t Document::work() const { return charged_ + calls_; }

void Document::metered(int32_t (*entry)(VwCharStream *, DxProc *)) {
    const uint64_t allowed = limits_.work_for(info_.size);
    const uint64_t spent = work();
    const uint64_t before = file_->bytes_read();
    // The reads of this call may take the refill allowance and what is
    // left of the budget; past that the host file answers no more.
    // A bound near 2^64 (a huge amplification) saturates rather than wraps.
    const uint64_t left = (allowed > spent ? allowed - spent : 0);
    const uint64_t room = before + DecodeLimits::kRefillAllowance;
    file_->set_read_limit(left > UINT64_MAX - room ? UINT64_MAX : room + left);
    entry(stream_, proc_);
    // At 256 x, a document of 1000 bytes is allowed 256000 + 1048576 = 1304576. A call served 5000
    // bytes charges 5000 - 4096 = 904 of that, and one served 4096 or fewer charges nothing; its
    // routine calls count separately through calls_.
    const uint64_t served = file_->bytes_read() - before;
    charged_ +=
        served > DecodeLimits::kRefillAllowance ? served - DecodeLimits::kRefillAllowance : 0;
}

bool Document::over_budget() {
    const uint64_t allowed = limits_.work_for(info_.size);
    // limit_reached() is needed beside the count: a call whose reads were cut off at the limit can
    // leave work() at exactly the allowed figure, which the comparison alone would let pass.
    if (work() <= allowed && !file_->limit_reached()) return false;
    tooCostly_ = true;
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", limits_.amplification);
    error_ = std::string("too costly to decode (the module's work passed ") + bound +
             " x the document's size; --max-amplification raises the bound)";
    return true;
}

void Document::check_framing() {
    // The position and recCount come from one copy of the state, so they describe the same moment;
    // the stream must still be open here.
    DxSave save;
    const uint32_t end = stream_position(&save);
    warnings_ = document_damage(*file_, info_.size, info_.generation == "3.0", end, save.recCount);
}

bool Document::decode(Writer &w) {
    if (!stream_ || !proc_) {
        // An error already set stays, so the caller still sees why open() failed.
        if (error_.empty()) error_ = "document is not open";
        return false;
    }
    const Entries &e = module_.entries();
    FdFile::ParentScope parent(file_.get());
    writer_ = &w;
    ended_ = false;
    textLen_ = 0;
    calls_ = 0;
    charged_ = 0;
    warnings_.clear();
    w.begin(info_);
    metered(e.streamSection);
    flush_text();
    uint32_t before = stream_position();
    while (!ended_) {
        metered(e.streamRead);
        flush_text();
        // Tested before ended_, so that a document which passes the budget in its last call fails
        // rather than counting as complete. The writer gets no end() in that case.
        if (over_budget()) {
            writer_ = nullptr;
            return false;
        }
        // Tested before the positions are compared, so a last call that reports the end without
        // moving is not taken for a stall.
        if (ended_) break;
        // Every paragraph end the module stops at lies behind the one
        // before; a call that ends where it began would repeat for ever.
        uint32_t after = stream_position();
        if (after == before) {
            error_ = "the module stopped making progress at byte " + std::to_string(after);
            writer_ = nullptr;
            return false;
        }
        before = after;
    }
    w.end();
    writer_ = nullptr;
    // The module sees a failed read as the end of the data, so the failure shows only here. The
    // writer has had its end() by then, and the damage check is skipped because the cut would not
    // be the document's own.
    if (file_->os_error()) {
        error_ = std::string("read error: ") + std::strerror(file_->os_error());
        return false;
    }
    check_framing();
    return true;
}

// --- The routines -------------------------------------------------------

int32_t Document::pass_text() {
    if (writer_) writer_->on_text(text_, textLen_);
    textLen_ = 0;
    return 0;
}

int32_t Document::pass_char(int32_t ch) {
    // The gathered run stands before this character in the document, so it goes out first.
    flush_text();
    if (writer_) writer_->on_char(ch);
    return 0;
}

// The writer of the document a routine call belongs to, with the gathered
// characters handed over first, so that the writer sees every call in
// document order.  Routines are called only while a document converts, so
// the writer is set.
Writer &Document::writer_of(VwUser u1) {
    Document *d = self(u1);
    ++d->calls_;
    d->flush_text();
    return *d->writer_;
}

int32_t Document::rtn_char(int32_t ch, VwUser u1, VwUser) {
    Document *d = self(u1);
    ++d->calls_;
    // The cast turns negative codes into large values, so one comparison catches both sides of the
    // range: -1 becomes 0xFFFFFFFF.
    if (static_cast<uint32_t>(ch) > 0xFF)
        return d->pass_char(ch);  // not a code page 437 code: passed on alone, in its place
    d->text_[d->textLen_++] = static_cast<uint8_t>(ch);
    // A full run goes out at once, so textLen_ is below kTextRun at each entry and the store above
    // stays inside text_.
    if (d->textLen_ == kTextRun) return d->pass_text();
    return 0;
}
int32_t Document::rtn_special(int32_t code, int32_t count, VwUser u1, VwUser) {
    writer_of(u1).on_special(code, count);
    return 0;
}
int32_t Document::rtn_attr(int32_t attr, int32_t on, VwUser u1, VwUser) {
    writer_of(u1).on_attr(attr, on);
    return 0;
}
int32_t Document::rtn_pitch(int32_t value, VwUser u1, VwUser) {
    writer_of(u1).on_pitch(value);
    return 0;
}
int32_t Document::rtn_align(int32_t align, VwUser u1, VwUser) {
    writer_of(u1).on_align(align);
    return 0;
}
int32_t Document::rtn_indents(int32_t left, int32_t right, int32_t first, VwUser u1, VwUser) {
    writer_of(u1).on_indents(left, right, first);
    return 0;
}
int32_t Document::rtn_tabs_begin(VwUser u1, VwUser) {
    writer_of(u1).on_tabs_begin();
    return 0;
}
int32_t Document::rtn_tabs_end(VwUser u1, VwUser) {
    writer_of(u1).on_tabs_end();
    return 0;
}
int32_t Document::rtn_tab(const SoTabStop *stop, VwUser u1, VwUser) {
    // Fetched before the null test, so that a call without a stop is still counted as work and
    // still flushes the text.
    Writer &w = writer_of(u1);
    if (stop) w.on_tab(*stop);  // the record lives only for the call
    return 0;
}
int32_t Document::rtn_margins(int32_t left, int32_t right, VwUser u1, VwUser) {
    writer_of(u1).on_margins(left, right);
    return 0;
}
int32_t Document::rtn_break(int32_t kind, int32_t flags, VwUser u1, VwUser) {
    writer_of(u1).on_break(kind, flags);
    Document *d = self(u1);
    // Kind 2 is the end of the document. This flag ends the loop in decode(); the return value
    // only ends the current read call.
    if (kind == 2) d->ended_ = true;
    return 1;  // stop the read call at every paragraph end
}
int32_t Document::rtn_section(int32_t section, VwUser u1, VwUser) {
    writer_of(u1).on_section(section);
    return 0;
}
int32_t Document::rtn_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after,
                              VwUser u1, VwUser) {
    writer_of(u1).on_spacing(kind, spacing, before, after);
    return 0;
}

}  // namespace dxhost
