// One open document: its file, its index of checkpoints, and the readings
// the server makes from them.
//
// The index is built by one cursor that reads the document from the start,
// paragraph by paragraph, and takes a checkpoint whenever it has moved on
// by the index's distance (ServerBounds::checkpointBytes at first, doubled each
// time the index is full and every other checkpoint is dropped).  Each
// checkpoint also holds the layout in force and the page count there.  A
// background thread moves the cursor on in slices; a request that needs the
// index further along moves it itself, within its decoding bound.
//
// Every reading opens its own instance on the document, resumes from the
// nearest checkpoint before what it wants and reads on: a straight pass
// from there, so the paragraphs and pages it gives are those of a straight
// pass from the start.
#pragma once

#include "host/checkpoint_envelope.h"
#include "host/doc_stats.h"
#include "host/document.h"
#include "host/module.h"
#include "host/tee_writer.h"
#include "bounds.h"
#include "writers/page_counter.h"
#include "host/packed_state.h"
#include "paragraph_splitter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dxview {

struct Checkpoint {
    uint32_t para = 0;  // paragraphs before it
    uint32_t pos = 0;   // stream position
    dxconv::PageCount pages;
    LayoutMemory layout;
    std::vector<uint8_t> state;  // the module's state in its envelope, packed (packed_state.h)

    size_t bytes() const {
        return sizeof(*this) + state.capacity() + layout.tabs.capacity() * sizeof(SoTabStop);
    }
};

// The file a document was opened from, to notice that it changed.
struct FileStamp {
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp &) const = default;
};
FileStamp stamp_of(int fd);

// A place the library's index knows (dxgrep's index): the module's bare
// state at the paragraph end before paragraph `para` (from 0).  It carries
// neither the layout the writer has seen nor the page count: a reading from
// it gets what the module sends at the start of every read call (the last
// ruler's layout and the attributes in force) and numbers no pages.
struct BarePlace {
    dxhost::Document::Checkpoint state{};
    uint32_t para = 0;
};

class Reader;

class DocState {
  public:
    // Takes over `fd`, a regular file opened for reading.  `name` is the
    // document's name below the root.
    DocState(const dxhost::Module &module, dxhost::UniqueFd fd, std::string name, std::string dir,
             const ServerBounds &limits);
    ~DocState();
    DocState(const DocState &) = delete;
    DocState &operator=(const DocState &) = delete;

    // Opens the cursor; false with error() set when the document cannot be
    // opened at all.
    bool open();
    const std::string &error() const { return error_; }

    const std::string &name() const { return name_; }
    const FileStamp &stamp() const { return stamp_; }
    const dxhost::DocumentInfo &info() const { return info_; }
    int fd() const { return fd_.get(); }
    const std::string &dir() const { return dir_; }
    const dxhost::Module &module() const { return module_; }
    const ServerBounds &limits() const { return limits_; }

    struct Summary {
        uint32_t paragraphs = 0;  // indexed so far (all, when complete)
        uint32_t pages = 0;       // pages begun so far
        uint32_t position = 0;    // stream position the index has reached (at most the size)
        bool complete = false;
        // The document is damaged: what and where, one line each joined
        // with "; " (the host library's findings over the whole document
        // once the index is complete; where decoding stopped).
        std::string warning;
        size_t checkpoints = 0;
        uint32_t distance = 0;    // bytes between checkpoints
        size_t bytes = 0;         // memory of the index
        double buildSeconds = 0;  // time the index took, once complete
        std::string statsJson;    // the --info figures, once complete ("" before)
    };
    Summary summary() const;
    size_t index_bytes() const { return indexBytes_.load(); }
    bool complete() const { return complete_.load(); }
    // Whether a request waits for the cursor (the background pass gives way).
    bool wanted() const { return waiting_.load() > 0; }

    // Moves the index on by at most `budget` bytes of document, or until
    // `enough` holds (it sees the summary).  True when `enough` holds or
    // the index is complete.  A request that finds `enough` already true
    // does not wait for the cursor.  The background pass gives `yield`:
    // it then stops as soon as a request waits for the cursor, so that a
    // reader's page never waits behind a slice of the index pass, and
    // when `left` says the reader has moved on (it is asked now and then,
    // between paragraphs).  What the pass has indexed stays, and the next
    // pass goes on from there.
    bool extend(uint64_t budget, const std::function<bool(const Summary &)> &enough,
                bool yield = false, const std::function<bool()> &left = {});

    // The checkpoint a reading of paragraph `para` starts from: the last
    // one at or before it; the same for page `page` (the last one before
    // the page begins) and for stream position `pos`.
    Checkpoint checkpoint_for_paragraph(uint32_t para) const;
    Checkpoint checkpoint_for_page(uint32_t page) const;
    Checkpoint checkpoint_for_position(uint32_t pos) const;
    // The checkpoints in order (tests, the index's own view).
    std::vector<Checkpoint> checkpoints() const;

    // Least-recently-used order: a request for the document touches it.
    void touch();
    std::chrono::steady_clock::time_point last_use() const;
    // The reader left the document: its background pass stops until a
    // request for it comes.
    void leave() { left_ = true; }
    // Whether a background pass is wanted: not left, and asked for within
    // the bound (ServerBounds::indexIdleSeconds).
    bool read_lately() const;

    void note_warning(const std::string &w);

  private:
    void add_checkpoint(const Checkpoint &c);
    void recount();
    template <typename Pred>
    Checkpoint last_where(Pred p) const;

    const dxhost::Module &module_;
    dxhost::UniqueFd fd_;
    std::string name_, dir_;
    ServerBounds limits_;
    FileStamp stamp_;
    dxhost::DocumentInfo info_;
    std::string error_;

    std::mutex cursorMu_;          // the cursor, one mover at a time
    std::atomic<int> waiting_{0};  // requests waiting for the cursor
    std::unique_ptr<Reader> cursor_;
    dxhost::StatsWriter stats_;  // the cursor's pass counts the figures
    std::chrono::steady_clock::time_point buildStart_;

    mutable std::mutex mu_;  // what follows
    std::vector<Checkpoint> checkpoints_;
    uint32_t distance_;
    Summary summary_;
    std::chrono::steady_clock::time_point lastUse_;
    std::atomic<size_t> indexBytes_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> left_{false};
};

// A straight pass from a checkpoint, paragraph by paragraph.
class Reader {
  public:
    // From the start of the document when `from` is null.  `also`, when
    // given, hears every call too.
    Reader(const DocState &doc, const Checkpoint *from, bool render,
           dxhost::Writer *also = nullptr);
    // From a place of the library's index (its pages are not counted).
    Reader(const DocState &doc, const BarePlace &at, bool render);
    ~Reader();
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    // The next paragraph, its number and page; false at the end of the
    // document (or where decoding failed: warning() says why).
    bool next(Paragraph &out, uint32_t &number, uint32_t &page);
    // Between paragraphs: whether the next paragraphs get their markup and
    // text (a reading passes over the ones it does not show faster).
    void render(bool on) { w_.set_render(on); }
    // Between paragraphs: a checkpoint of this very place.
    bool checkpoint(Checkpoint &out);
    uint32_t position() { return doc_.position(); }
    uint64_t decoded() { return position() - startPos_; }
    uint32_t paragraphs() const { return para_; }
    const dxconv::PageCount &pages() const { return pages_.count(); }
    bool finished() const { return finished_; }
    const std::string &warning() const { return warning_; }
    // Once finished: what the host library found damaged in the document.
    const std::vector<std::string> &damage() const { return doc_.warnings(); }
    const dxhost::DocumentInfo &info() const { return doc_.info(); }

  private:
    // Opens the instance on the document; false with error_ set.
    bool open_on(const DocState &doc);

    dxhost::Document doc_;
    // What the checkpoints it takes carry, and what those it resumes from
    // must carry: a document changed under the index is not read from the
    // old checkpoints (host/checkpoint_envelope.h).
    dxhost::DocumentPrint print_;
    ParagraphSplitter w_;
    dxconv::PageCounter pages_;
    dxhost::TeeWriter alsoTee_;  // to the page counter and `also`
    dxhost::TeeWriter tee_;      // to the paragraph splitter and alsoTee_
    uint32_t para_ = 0;
    uint32_t startPos_ = 0;
    bool ok_ = false;
    bool finished_ = false;
    std::string error_, warning_;
};

}  // namespace dxview
