// One document on the module: binds a file to a fresh instance, installs
// routines that forward every call to a Writer, and drives the reads.
//
//     dxhost::Module module;
//     module.loadDefault();
//     dxhost::Document doc(module);
//     if (doc.open("letter.dx") && doc.decode(myWriter)) ...
#ifndef DXCONV_HOST_DOCUMENT_H
#define DXCONV_HOST_DOCUMENT_H

#include "host/host_file.h"
#include "host/module.h"
#include "host/writer.h"

#include <atomic>
#include <string>

namespace dxhost {

class Document {
public:
    explicit Document(const Module &module);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Opens the file and the document on it (VwStreamOpen).  False, with
    // error() set, when the file cannot be opened or the document is empty.
    bool open(const std::string &path);
    // The same over a file the caller has opened; the Document owns it.
    bool open(FdFile *file, const std::string &path);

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
    // step goes on from that paragraph end.
    enum class Step {
        Paragraph, // a paragraph end was passed on; more may follow
        End,       // the end of the document was passed on (or had been)
        Failed,    // error() says why: not started, no progress, read error
    };
    static constexpr size_t kCheckpointSize = sizeof(DxSave);
    bool start(Writer &w);
    Step step();
    void finish();
    bool ended() const { return ended_; }
    // The stream position the next step reads from.
    uint32_t position();
    // Between steps: writes kCheckpointSize bytes to `out`.
    bool checkpoint(uint8_t *out);
    // Restores kCheckpointSize bytes that checkpoint() wrote (here or in
    // another Document on the same file).  False when the document is not
    // open or the module cannot move its stream to the checkpoint's place;
    // decoding must then not go on from it.
    bool resume(const uint8_t *in);

    // Each byte the module reads is added to this counter as well.
    void setReadCounter(std::atomic<uint64_t> *counter);

    const DocumentInfo &info() const { return info_; }
    const std::string &error() const { return error_; }

    // Releases the instance and closes the file (the destructor does it too).
    void close();

private:
    static Document *self(VwUser u) { return reinterpret_cast<Document *>(u); }

    // The routines installed in the instance; the first user word carries
    // the Document.
    static int32_t rtnChar(int32_t ch, VwUser u1, VwUser u2);
    static int32_t rtnSpecial(int32_t code, int32_t one, VwUser u1, VwUser u2);
    static int32_t rtnAttr(int32_t attr, int32_t on, VwUser u1, VwUser u2);
    static int32_t rtnPitch(int32_t value, VwUser u1, VwUser u2);
    static int32_t rtnAlign(int32_t align, VwUser u1, VwUser u2);
    static int32_t rtnIndents(int32_t left, int32_t right, int32_t first, VwUser u1, VwUser u2);
    static int32_t rtnTabsBegin(VwUser u1, VwUser u2);
    static int32_t rtnTabsEnd(VwUser u1, VwUser u2);
    static int32_t rtnTab(const SoTabStop *stop, VwUser u1, VwUser u2);
    static int32_t rtnMargins(int32_t left, int32_t right, VwUser u1, VwUser u2);
    static int32_t rtnBreak(int32_t kind, int32_t zero, VwUser u1, VwUser u2);
    static int32_t rtnSection(int32_t zero, VwUser u1, VwUser u2);
    static int32_t rtnSpacing(int32_t three, int32_t spacing, int32_t zero1, int32_t zero2,
                              VwUser u1, VwUser u2);

    static Writer &writerOf(VwUser u1);
    void installRoutines();
    uint32_t streamPosition();
    // Hands the gathered characters to the writer.
    void flushText() {
        if (textLen_)
            passText();
    }
    // Out of line, so that SoChar's common case stays a few instructions;
    // both return SoChar's result.
    [[gnu::noinline]] int32_t passText();
    [[gnu::noinline]] int32_t passChar(int32_t ch);

    const Module &module_;
    DxProc *proc_ = nullptr;
    VwCharStream *stream_ = nullptr;
    FdFile *file_ = nullptr;
    Writer *writer_ = nullptr;
    bool ended_ = false;
    // SoChar comes for nearly every byte of a document: its codes gather
    // here and reach the writer as runs (Writer::onText), before any other
    // routine reaches it and when a read call returns, so the writer sees
    // every call in document order.
    static constexpr size_t kTextRun = 4096;
    size_t textLen_ = 0;
    uint8_t text_[kTextRun];
    DocumentInfo info_;
    std::string error_;
};

} // namespace dxhost

#endif
