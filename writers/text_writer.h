// Plain text for indexing and search: one line per paragraph, UTF-8, tabs
// as tab characters.  Output reaches the stream in pieces; all of it by the
// end of the document (SoBreak kind 2, or end()).
#pragma once

#include "host/writer.h"
#include "writers/code_table.h"
#include "writers/out_buffer.h"

#include <ostream>

namespace dxconv {

class TextWriter : public dxhost::Writer {
  public:
    explicit TextWriter(std::ostream &out);

    void on_char(int32_t ch) override;
    void on_text(const uint8_t *codes, size_t n) override;
    void on_special(int32_t code, int32_t count) override;
    void on_break(int32_t kind, int32_t flags) override;
    void end() override { out_.flush(); }

  private:
    OutBuffer out_;
    // The UTF-8 of each code page 437 code (3 bytes at most: the code page
    // lies in the Basic Multilingual Plane); code 0 writes nothing.
    CodeTable<4, true> utf8_;
    bool lineOpen_ = false;  // something written since the last line end
};

}  // namespace dxconv
