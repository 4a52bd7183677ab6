// A document read for the index, and a paragraph of it read again: the
// paragraphs with the checkpoint before each, and one paragraph decoded
// from its checkpoint, numbered as the whole document numbers it.
#pragma once

#include "paragraph_lines.h"

#include "host/document.h"
#include "host/module.h"
#include "host/unique_fd.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dxgrep {

using Checkpoint = std::array<uint8_t, dxhost::Document::kCheckpointSize>;

struct IndexedParagraph {
    uint64_t number = 0;
    uint32_t page = 1, line = 1;  // where its first line is set
    Checkpoint checkpoint{};      // taken at the paragraph end before it
    std::string text;
};

struct DocumentRead {
    bool dx = false;      // false: not a DX document (reason says why)
    std::string reason;   // why not, or why reading failed
    bool failed = false;  // the file could not be read
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    std::string sha256;  // 32 bytes
    std::string generation;
    std::vector<IndexedParagraph> paragraphs;
};

// Reads the document at `path` paragraph by paragraph.
DocumentRead read_document(const dxhost::Module &module, const std::string &path);

// The size and modification time of `path`; false when it is gone.
bool file_stamp(const std::string &path, uint64_t *size, int64_t *mtimeNs);

// file_stamp for many files, one after another, each looked up in its
// folder: the folders of a path are walked once for all the files of the
// folder that come in a row, not once per file (most of the time of a
// stat of an absolute path).
class FolderStamps {
  public:
    bool stamp(const std::string &path, uint64_t *size, int64_t *mtimeNs);

  private:
    std::string folder_;  // of the open descriptor
    dxhost::UniqueFd fd_;
};

// One paragraph decoded again from its checkpoint, in a document opened
// once for all the paragraphs asked of it.
class ParagraphReader {
  public:
    explicit ParagraphReader(const dxhost::Module &module) : doc_(module) {}
    bool open(const std::string &path);
    // Paragraph `number`, whose first line is at `page` and `line`, from
    // `checkpoint`.  False with error() set when it cannot be read.
    bool read(const Checkpoint &checkpoint, uint64_t number, uint32_t page, uint32_t line,
              Paragraph *out);
    const std::string &error() const { return error_; }

  private:
    dxhost::Document doc_;
    std::string error_;
};

}  // namespace dxgrep
