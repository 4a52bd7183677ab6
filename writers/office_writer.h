// What the DOCX and ODT writers share besides writers/office_common.h: the
// body part deflated to a temporary file as it is made, and the finished
// package written out.  Built with the zip library only.
#pragma once

#include "writers/deflate_part.h"
#include "writers/line_finder.h"
#include "writers/office_common.h"
#include "writers/zip_package.h"

#include <ostream>
#include <string>

namespace dxconv {

// A package part deflated to a temporary file as it is made: whatever the
// writer has gathered goes out once it is a chunk or more.
class SpooledPart {
  public:
    void take(XmlWriter &x, bool all = false) {
        if (all || x.pending().size() >= kChunk) {
            part_.write(x.pending());
            x.clear_pending();
        }
    }
    DeflatedPart &part() { return part_; }
    // The part, ended, for the package.
    ZipPackage::Deflated finished() {
        DeflatedPart::Finished f = part_.finish();
        return {f.file, f.size, f.deflatedSize, f.crc, f.file ? std::string() : part_.error()};
    }

  private:
    static constexpr size_t kChunk = 64 * 1024;
    DeflatedPart part_;
};

// The base of the two office writers: a paragraph at a time (in pieces for
// a long one), the body of the document in `body_`, taken out to
// `bodyPart_`'s file as it grows.
class OfficeWriter : public FindingLines<WholeParagraphWriter> {
  public:
    OfficeWriter(std::ostream &out, Paper paper, XmlWriter::Kind bodyKind)
        : out_(out), paper_(paper), body_(bodyKind) {}
    void begin(const dxhost::DocumentInfo &info) override { title_ = title_of(info); }
    std::string output_error() const override { return error_; }

  protected:
    void indent_tab(const ParaFormat &before) override {
        if (!finder().on_first_line()) split_line(finder().placed(), before);
    }

    // The package, built and written to the output.
    void write(ZipPackage &zip) { write_package(zip, out_, &error_); }

    std::ostream &out_;
    const Paper paper_;
    std::string title_ = "document";
    std::string error_;  // why the package could not be made
    XmlWriter body_;
    SpooledPart bodyPart_;
};

}  // namespace dxconv
