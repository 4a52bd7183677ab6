/*
 * Reads a document into paragraphs that can be found again, and fetches one of them later without
 * stepping through from the start. read_document() stamps the file, checks its head, hashes it and
 * then steps through it, storing each paragraph with a checkpoint. ParagraphReader::read() resumes
 * at such a checkpoint and steps until a paragraph arrives. Both receive paragraphs through a
 * ParagraphSink behind ParagraphLines. The stamp functions give size and modification time, and
 * FolderStamps keeps the last folder open between calls.
 */
#include "document_paragraphs.h"

#include "host/host_file.h"
#include "host/identify.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace dxgrep {

namespace {

bool sha256_of(const std::string &path, std::string *digest, std::string *error) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
    // close() may change errno, so the reason for a failed read is saved first.
    const int err = errno;
    ::close(fd);
    if (n < 0) {
        *error = std::strerror(err);
        return false;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &len);
    // The digest is the 32 raw bytes, not hex.
    digest->assign(reinterpret_cast<const char *>(md), len);
    return true;
}

// Keeps each paragraph with the checkpoint taken before the read call that
// brought it.
class Collector : public ParagraphSink {
  public:
    explicit Collector(std::vector<IndexedParagraph> *out) : out_(out) {}
    // Must be set before the first paragraph arrives, since paragraph() copies the checkpoint
    // through it without a test.
    const Checkpoint *before = nullptr;

    bool paragraph(const Paragraph &p) override {
        IndexedParagraph ip;
        ip.number = p.number;
        ip.page = p.lines.front().page;
        ip.line = p.lines.front().line;
        ip.checkpoint = *before;
        ip.text = p.text;
        out_->push_back(std::move(ip));
        return true;
    }

  private:
    std::vector<IndexedParagraph> *out_;
};

// Hands on the one paragraph asked for.
class One : public ParagraphSink {
  public:
    explicit One(Paragraph *out) : out_(out) {}
    bool got = false;
    bool paragraph(const Paragraph &p) override {
        // Should the same step deliver further paragraphs, they must not replace the first.
        if (!got) *out_ = p;
        got = true;
        return false;
    }

  private:
    Paragraph *out_;
};

}  // namespace

bool file_stamp(const std::string &path, uint64_t *size, int64_t *mtimeNs) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    *mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool FolderStamps::stamp(const std::string &path, uint64_t *size, int64_t *mtimeNs) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return file_stamp(path, size, mtimeNs);
    // The slash stays on, so /x gives the folder / and not an empty name; a/b/c splits into a/b/
    // and c.
    const std::string folder = path.substr(0, slash + 1);
    if (folder != folder_) {
        // Remembered even when the open fails, so later paths in the same folder go straight to
        // file_stamp() instead of trying again.
        folder_ = folder;
        fd_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd_) return file_stamp(path, size, mtimeNs);
    struct stat st;
    if (fstatat(fd_.get(), path.c_str() + slash + 1, &st, 0) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    *mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

DocumentRead read_document(const dxhost::Module &module, const std::string &path) {
    DocumentRead r;
    // Stamped before any content is read, so a file changed during the read is recorded with its
    // older stamp.
    if (!file_stamp(path, &r.size, &r.mtimeNs)) {
        r.failed = true;
        r.reason = std::strerror(errno);
        return r;
    }
    std::string why;
    dxhost::FdFile::Ptr file = dxhost::FdFile::open(path, &why);
    if (!file) {
        r.failed = true;
        r.reason = why;
        return r;
    }
    uint8_t head[dxhost::kIdentifyBytes];
    const dxhost::Identity id = dxhost::identify(head, file->peek(0, head));
    if (!id.dx) {
        // A file of another kind is no failure: dx is not set and the reason says why. Only a read
        // error sets failed.
        r.failed = file->os_error() != 0;
        r.reason = r.failed ? std::strerror(file->os_error()) : id.reason;
        return r;
    }
    r.dx = true;
    if (!sha256_of(path, &r.sha256, &why)) {
        r.failed = true;
        r.reason = why;
        return r;
    }
    dxhost::Document doc(module);
    if (!doc.open(std::move(file), path)) {
        r.failed = true;
        r.reason = doc.error();
        return r;
    }
    r.generation = doc.info().generation;
    Collector collector(&r.paragraphs);
    ParagraphLines lines(collector);
    Checkpoint before{};
    collector.before = &before;
    doc.start(lines);
    for (;;) {
        // Overwritten before each step; the collector points at this same variable, so a paragraph
        // gets the position from which its step began.
        doc.checkpoint(before);
        const dxhost::Document::Step s = doc.step();
        if (s == dxhost::Document::Step::Failed) {
            r.failed = true;
            r.reason = doc.error();
            break;
        }
        if (s == dxhost::Document::Step::End) break;
    }
    // Reached after a failed step too; the paragraphs collected until then stay in the result.
    doc.finish();
    return r;
}

bool ParagraphReader::open(const std::string &path) {
    if (!doc_.open(path)) {
        error_ = doc_.error();
        return false;
    }
    return true;
}

bool ParagraphReader::read(const Checkpoint &checkpoint, uint64_t number, uint32_t page,
                           uint32_t line, Paragraph *out) {
    One one(out);
    ParagraphLines lines(one);
    if (!doc_.start(lines)) {
        error_ = doc_.error();
        return false;
    }
    // The caller's number, page and line are set before the first step, so they are in place when
    // the paragraph is delivered.
    lines.start_at(number, page, line);
    bool ok = doc_.resume(checkpoint);
    if (!ok) error_ = "cannot move to the paragraph's checkpoint";
    while (ok && !one.got) {
        const dxhost::Document::Step s = doc_.step();
        if (s == dxhost::Document::Step::Failed) {
            error_ = doc_.error();
            ok = false;
        } else if (s == dxhost::Document::Step::End) {
            break;
        }
    }
    doc_.finish();
    // Tested after finish(), so a paragraph delivered only there counts as well.
    if (ok && !one.got) {
        error_ = "no paragraph at its checkpoint";
        ok = false;
    }
    return ok;
}

}  // namespace dxgrep
