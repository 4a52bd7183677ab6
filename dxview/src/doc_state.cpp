/*
 * Keeps the checkpoint index of one open document and the readings that start from it. A Reader
 * decodes paragraph by paragraph through two tees that feed the splitter, the page counter and, if
 * given, a further writer. DocState keeps one Reader as its cursor: open() creates it and takes
 * the first checkpoint, extend() moves it on and adds more, and the checkpoint_for_ methods return
 * copies for other Readers to start from. cursorMu_ guards the cursor and mu_ the checkpoints and
 * summary; where both are held, cursorMu_ is taken first.
 */
#include "doc_state.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dxview {

FileStamp stamp_of(int fd) {
    struct stat st {};
    FileStamp s;
    if (fstat(fd, &st) != 0) return s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = static_cast<uint64_t>(st.st_size);
    // The cast comes before the multiplication so that the product is 64 bits wide: 2 s and 5 ns
    // give 2000000005.
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// --- Reader ------------------------------------------------------------------

Reader::Reader(const DocState &doc, const Checkpoint *from, bool render, dxhost::Writer *also)
    : doc_(doc.module()),
      w_(doc.limits().maxParagraphItems, render),
      alsoTee_(pages_, also),
      tee_(w_, &alsoTee_) {
    // Every early return leaves ok_ false, and next() and checkpoint() then refuse to work.
    if (!open_on(doc)) return;
    if (from) {
        std::array<uint8_t, dxhost::kEnvelopeSize> sealed{};
        std::string why = "its checkpoint is damaged";
        // The print that open_on() has just taken goes into the resume, so the document must be
        // open before the state is unpacked.
        if (!dxhost::unpack_state(from->state, sealed.data(), sealed.size()) ||
            dxhost::resume_sealed(doc_, print_, sealed, &why) != dxhost::Resumed::Done) {
            error_ = "cannot resume at byte " + std::to_string(from->pos) + ": " + why;
            return;
        }
        w_.restore(from->layout);
        from->layout.replay(pages_);
        // Restored after the replay, so that the checkpoint's own count is what stands when
        // reading begins.
        pages_.restore(from->pages);
        para_ = from->para;
    }
    // Taken after the resume, so decoded() counts this reading alone: resumed at 40000 and now at
    // 41500, it gives 1500.
    startPos_ = doc_.position();
    ok_ = true;
}

Reader::Reader(const DocState &doc, const BarePlace &at, bool render)
    : doc_(doc.module()),
      w_(doc.limits().maxParagraphItems, render),
      alsoTee_(pages_, nullptr),
      tee_(w_, &alsoTee_) {
    if (!open_on(doc)) return;
    if (!doc_.resume(at.state)) {
        error_ = "cannot move to the paragraph's place in the document";
        return;
    }
    // A nonzero alignment goes through the tee, so that the splitter and the page counter both
    // hear it before the first paragraph.
    if (const int32_t align = dxhost::Document::alignment_in(at.state)) tee_.on_align(align);
    para_ = at.para;
    startPos_ = doc_.position();
    ok_ = true;
}

bool Reader::open_on(const DocState &doc) {
    // A duplicate, because the adopted file takes over the descriptor it is given, while DocState
    // keeps its own for later readings.
    dxhost::UniqueFd fd(fcntl(doc.fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd) {
        error_ = "cannot open the document again";
        return false;
    }
    // The host file reads with pread, so the duplicate's shared offset
    // does not matter.
    dxhost::FdFile::Ptr f = dxhost::FdFile::adopt(std::move(fd), doc.dir());
    if (!f) {
        error_ = "cannot open the document again";
        return false;
    }
    if (!doc_.open(std::move(f), doc.name()) || !doc_.start(tee_)) {
        error_ = doc_.error();
        return false;
    }
    print_ = dxhost::print_of(doc_);
    return true;
}

Reader::~Reader() = default;

// Steps the module until the splitter holds a whole paragraph. A ready paragraph is handed out
// before finished_ is looked at, so one completed by close_last() still goes out on the round
// after the end.
bool Reader::next(Paragraph &out, uint32_t &number, uint32_t &page) {
    if (!ok_) return false;
    for (;;) {
        if (w_.ready()) {
            out = w_.take();
            // Numbers count from 0: after a resume with 120 paragraphs before it, the first one
            // out is 120 and para_ becomes 121.
            number = para_++;
            page = pages_.take_first_page();
            return true;
        }
        if (finished_) return false;
        switch (doc_.step()) {
            case dxhost::Document::Step::Paragraph: continue;
            // A failure ends the reading just as the end of the document does, with only the
            // warning to tell them apart. The break leaves the switch, not the loop.
            case dxhost::Document::Step::Failed: warning_ = doc_.error(); break;
            case dxhost::Document::Step::End: break;
        }
        w_.close_last();
        doc_.finish();
        finished_ = true;
    }
}

bool Reader::checkpoint(Checkpoint &out) {
    // A paragraph that is ready but not yet taken is already behind the stream position and not
    // yet in para_; a checkpoint here would make a resumed reading skip it and number the rest
    // wrongly.
    if (!ok_ || finished_ || w_.ready()) return false;
    out.para = para_;
    out.pos = doc_.position();
    out.pages = pages_.count();
    out.layout = w_.layout();
    std::array<uint8_t, dxhost::kEnvelopeSize> sealed{};
    if (!dxhost::sealed_checkpoint(doc_, print_, sealed)) return false;
    out.state = dxhost::pack_state(sealed.data(), sealed.size());
    return true;
}

// --- DocState ----------------------------------------------------------------

DocState::DocState(const dxhost::Module &module, dxhost::UniqueFd fd, std::string name,
                   std::string dir, const ServerBounds &limits)
    : module_(module),
      fd_(std::move(fd)),
      name_(std::move(name)),
      dir_(std::move(dir)),
      limits_(limits),
      stamp_(stamp_of(fd_.get())),
      distance_(limits.checkpointBytes),
      lastUse_(std::chrono::steady_clock::now()) {
    summary_.distance = distance_;
}

DocState::~DocState() {
    {
        // The cursor's Reader writes to stats_, which is declared after cursor_ and so would be
        // destroyed first; dropping the cursor here keeps that reference valid.
        std::lock_guard<std::mutex> lock(cursorMu_);
        cursor_.reset();
    }
}

bool DocState::open() {
    std::lock_guard<std::mutex> lock(cursorMu_);
    buildStart_ = std::chrono::steady_clock::now();
    cursor_ = std::make_unique<Reader>(*this, nullptr, false, &stats_);
    if (!cursor_->ok()) {
        error_ = cursor_->error();
        cursor_.reset();
        return false;
    }
    info_ = cursor_->info();
    // The checkpoint at the start is what last_where() falls back on, so a document counts as open
    // only once it has one.
    Checkpoint first;
    if (!cursor_->checkpoint(first)) {
        error_ = "cannot take a checkpoint at the start";
        cursor_.reset();
        return false;
    }
    add_checkpoint(first);
    return true;
}

// Sums the memory afresh after checkpoints were dropped. The caller holds mu_.
void DocState::recount() {
    size_t bytes = sizeof(*this);
    for (const Checkpoint &c : checkpoints_) bytes += c.bytes();
    summary_.bytes = bytes;
    summary_.checkpoints = checkpoints_.size();
    summary_.distance = distance_;
    indexBytes_ = bytes;
}

void DocState::add_checkpoint(const Checkpoint &c) {
    std::lock_guard<std::mutex> lock(mu_);
    checkpoints_.push_back(c);
    summary_.bytes += c.bytes();
    summary_.checkpoints = checkpoints_.size();
    indexBytes_ = summary_.bytes;
    // The byte bound thins the index only while more than two checkpoints are left; the bound on
    // their number has no such floor.
    if (checkpoints_.size() > limits_.maxCheckpoints ||
        (summary_.bytes > limits_.maxDocumentIndexBytes && checkpoints_.size() > 2)) {
        // Full: keep every other one, twice as far apart.
        size_t kept = 0;
        // Of checkpoints 0 to 4, those at 0, 2 and 4 move to slots 0, 1 and 2. Slot 0 stays put,
        // so the start of the document is never lost.
        for (size_t i = 0; i < checkpoints_.size(); i += 2, ++kept)
            if (kept != i)  // a vector moved onto itself would be left empty
                checkpoints_[kept] = std::move(checkpoints_[i]);
        checkpoints_.resize(kept);
        distance_ *= 2;
        recount();
    }
}

DocState::Summary DocState::summary() const {
    std::lock_guard<std::mutex> lock(mu_);
    return summary_;
}

void DocState::note_warning(const std::string &w) {
    std::lock_guard<std::mutex> lock(mu_);
    // The first warning stands until extend() reaches the end and finds damage of its own.
    if (summary_.warning.empty()) summary_.warning = w;
}

bool DocState::extend(uint64_t budget, const std::function<bool(const Summary &)> &enough,
                      bool yield, const std::function<bool()> &left) {
    if (complete_ || enough(summary())) return true;
    if (yield && waiting_.load() > 0) return false;
    // waiting_ is raised only while a request is blocked on the lock, not while it holds it; a
    // background pass that sees it gives up the cursor.
    if (!yield) ++waiting_;
    std::unique_lock<std::mutex> lock(cursorMu_);
    if (!yield) --waiting_;
    // Asked again because another mover may have got far enough, or to the end, while this one
    // waited.
    if (enough(summary()) || complete_) return true;
    if (!cursor_) return complete_;
    const uint32_t startPos = cursor_->position();
    Paragraph p;
    uint32_t n = 0, page = 0;
    uint32_t lastPos, distance;
    Summary now;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Spacing runs from the last checkpoint, not from the start of this call: with one at 1000
        // and a distance of 500, a slice that begins at 1300 takes the next at the first paragraph
        // end from 1500 on.
        lastPos = checkpoints_.empty() ? 0 : checkpoints_.back().pos;
        distance = distance_;
        now = summary_;
    }
    // The summary others see is brought up to date now and then, and
    // whenever the pass stops.
    auto publish = [&] {
        // Only these three fields are copied: add_checkpoint() changes others in summary_ after
        // `now` was taken, and assigning the whole would undo that.
        std::lock_guard<std::mutex> l(mu_);
        summary_.paragraphs = now.paragraphs;
        summary_.pages = now.pages;
        summary_.position = now.position;
    };
    for (unsigned round = 1;; ++round) {
        const bool more = cursor_->next(p, n, page);
        const uint32_t pos = cursor_->position();
        now.paragraphs = cursor_->paragraphs();
        now.pages = cursor_->pages().started();
        // The stream counts each read made at the end of the data as a byte
        // (a few at the end of every document): the index shows no more
        // than the document holds.
        now.position = static_cast<uint32_t>(std::min<uint64_t>(pos, info_.size));
        if (!more) {
            publish();
            std::vector<std::string> damage = cursor_->damage();
            if (!cursor_->warning().empty())
                damage.push_back("decoding stopped: " + cursor_->warning());
            // Locked only after publish(), which takes mu_ itself; the mutex is not recursive.
            std::lock_guard<std::mutex> l(mu_);
            // The whole document's findings replace what the first bytes showed.
            if (!damage.empty()) {
                summary_.warning.clear();
                for (const std::string &w : damage)
                    summary_.warning += (summary_.warning.empty() ? "" : "; ") + w;
            }
            summary_.complete = true;
            summary_.buildSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart_)
                    .count();
            dxhost::DocStats figures = stats_.stats();
            if (!damage.empty())
                figures.warnings = damage;
            else if (!summary_.warning.empty())
                figures.warnings.push_back(summary_.warning);
            summary_.statsJson = dxhost::stats_json(figures);
            complete_ = true;
            // The decoder is no longer needed; complete_ turns later calls away before they look
            // for a cursor.
            cursor_.reset();
            return true;
        }
        if (pos - lastPos >= distance && !cursor_->finished()) {
            Checkpoint c;
            if (cursor_->checkpoint(c)) {
                add_checkpoint(c);
                lastPos = pos;
                std::lock_guard<std::mutex> l(mu_);
                // Read again because add_checkpoint() may have doubled it while thinning the
                // index.
                distance = distance_;
            }
            publish();
        } else if (round % 256 == 0) {
            publish();
        }
        if (enough(now)) {
            publish();
            return true;
        }
        // Whether the reader left is asked every few paragraphs: it costs
        // a clock read.
        if (pos - startPos >= budget ||
            (yield && (waiting_.load() > 0 || (left && round % 16 == 0 && left())))) {
            publish();
            return false;
        }
    }
}

template <typename Pred>
Checkpoint DocState::last_where(Pred p) const {
    // With checkpoints at paragraphs 0, 40 and 90, a request for 57 gets the one at 40. The result
    // is a copy, since later thinning moves the elements. The list must not be empty, which a
    // successful open() ensures.
    std::lock_guard<std::mutex> lock(mu_);
    // Checkpoints are in document order and every predicate used here
    // holds for a prefix of them.
    auto it = std::partition_point(checkpoints_.begin(), checkpoints_.end(), p);
    if (it == checkpoints_.begin()) return checkpoints_.front();
    return *(it - 1);
}

Checkpoint DocState::checkpoint_for_paragraph(uint32_t para) const {
    return last_where([para](const Checkpoint &c) { return c.para <= para; });
}

Checkpoint DocState::checkpoint_for_page(uint32_t page) const {
    // Checkpoints within one long page share a count, and the last of them is chosen: from counts
    // 1, 3, 3 and 5, page 3 gets the second 3.
    return last_where([page](const Checkpoint &c) { return c.pages.started() <= page; });
}

Checkpoint DocState::checkpoint_for_position(uint32_t pos) const {
    return last_where([pos](const Checkpoint &c) { return c.pos <= pos; });
}

std::vector<Checkpoint> DocState::checkpoints() const {
    std::lock_guard<std::mutex> lock(mu_);
    return checkpoints_;
}

void DocState::touch() {
    std::lock_guard<std::mutex> lock(mu_);
    lastUse_ = std::chrono::steady_clock::now();
    // A new request cancels an earlier leave(), so the background pass is wanted again.
    left_ = false;
}

bool DocState::read_lately() const {
    if (left_.load()) return false;
    // The bound itself is already too late: with 30 seconds, a use 29 seconds ago counts and one
    // exactly 30 seconds ago does not.
    return std::chrono::steady_clock::now() - last_use() <
           std::chrono::seconds(limits_.indexIdleSeconds);
}

std::chrono::steady_clock::time_point DocState::last_use() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lastUse_;
}

}  // namespace dxview
