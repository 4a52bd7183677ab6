// The raw call stream, one JSON object a line, every argument named: the
// regression record of a document.  A character also carries its text, in
// UTF-8.  Output reaches the stream in pieces; all of it by the end of the
// document (SoBreak kind 2, or end()).
#pragma once

#include "host/writer.h"
#include "writers/code_table.h"
#include "writers/out_buffer.h"

#include <ostream>

namespace dxconv {

class TraceWriter : public dxhost::Writer {
  public:
    explicit TraceWriter(std::ostream &out);

    void on_char(int32_t ch) override;
    void on_text(const uint8_t *codes, size_t n) override;
    void on_special(int32_t code, int32_t count) override;
    void on_attr(int32_t attr, int32_t on) override;
    void on_pitch(int32_t value) override;
    void on_align(int32_t align) override;
    void on_indents(int32_t left, int32_t right, int32_t first) override;
    void on_tabs_begin() override;
    void on_tabs_end() override;
    void on_tab(const SoTabStop &stop) override;
    void on_margins(int32_t left, int32_t right) override;
    void on_break(int32_t kind, int32_t flags) override;
    void on_section(int32_t section) override;
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;
    void end() override { out_.flush(); }

  private:
    OutBuffer out_;
    // The whole SoChar line of each code, ready to copy.
    CodeTable<64, false> charLines_;
};

}  // namespace dxconv
