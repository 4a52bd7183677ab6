// A viewer host driving one filter instance over one in-memory document.
//
// A Session does what a host does, through the entry table that VwGetRtns
// fills: it allocates an instance, binds its MemFile with VwLocalUp,
// installs a Recorder's routines and user words, and then opens, reads,
// checkpoints and restores on request.  The destructor unbinds and frees the
// instance in the documented order.
//
// decode() runs a whole document in one of several feedings (host read
// sizes, stopping at paragraph ends, resuming through checkpoints in fresh
// instances or after unbinding), so that a test can check that every feeding
// gives the calls of one straight pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/dx_doc.h"
#include "support/mem_file.h"
#include "support/recorder.h"

namespace dxt {

// The entry table, filled once by VwGetRtns for a host of version 19.
const VwRtns &entries();

struct SessionOptions {
    // The host's reads return at most this many bytes.
    uint32_t hostChunk = UINT32_MAX;
    // SoBreak answers 1 to kind 1, so each read call ends at a paragraph end.
    bool stopAtParagraphs = false;
};

class Session {
  public:
    explicit Session(Bytes doc, SessionOptions opts = {});
    // A second instance bound to another Session's host file.
    Session(MemFile &shared, SessionOptions opts = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // VwStreamOpen; fills `info`.
    int32_t open();
    // VwStreamSection.
    int32_t section();
    // One VwStreamRead call; its result.
    int32_t read();
    // One VwStreamRead call; the routine calls it made.
    Lines read_call();
    // Read calls until one reports the end of the document (SoBreak kind 2);
    // the calls of each.  Fails the test if the end does not come within
    // maxCalls calls.
    std::vector<Lines> read_to_end(int maxCalls = 100000);

    // VwStreamTell then VwGetData: a checkpoint.
    DxSave checkpoint();
    // VwSetData then VwStreamSeek; the seek's result.
    int32_t restore(const DxSave &cp);
    // VwGetData / VwSetData alone.
    DxSave state();
    void set_state(const DxSave &s);
    // VwStreamTell / VwStreamSeek alone.
    int32_t tell();
    int32_t seek();

    // VwLocalDown then VwLocalUp on the same host file, and the routines and
    // user words installed again.
    void rebind();

    // The stream's position (VwCharTell).
    uint32_t pos() const { return VwCharTell(stream); }

    MemFile &file() { return *file_; }

    SessionOptions opts;
    Recorder rec;
    DxProc *proc = nullptr;
    VwCharStream *stream = nullptr;
    VwFileInfo info{};

  private:
    void bind(HostFile f);
    std::unique_ptr<MemFile> ownFile_;
    MemFile *file_;
};

enum class Resume {
    SameInstance,   // the next read call on the same instance
    FreshInstance,  // checkpoint, a new instance opened on the document, restore
    Rebind,         // VwStreamTell, unbind and bind again, VwStreamSeek
};

struct Feed {
    uint32_t hostChunk = UINT32_MAX;
    bool stopAtParagraphs = false;
    Resume resume = Resume::SameInstance;
};

// Opens the document and reads it to its end in the given feeding; the
// routine calls of each read call.
std::vector<Lines> decode(const Bytes &doc, Feed feed = {});
// All calls of all read calls, in order.
Lines flat(const std::vector<Lines> &calls);

// The fields of a checkpoint compared one by one (savedPos included), for
// readable failures.
void expect_same_state(const DxSave &expected, const DxSave &actual);

}  // namespace dxt
