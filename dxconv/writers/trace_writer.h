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

    void onChar(int32_t ch) override;
    void onText(const uint8_t *codes, size_t n) override;
    void onSpecial(int32_t code, int32_t count) override;
    void onAttr(int32_t attr, int32_t on) override;
    void onPitch(int32_t value) override;
    void onAlign(int32_t align) override;
    void onIndents(int32_t left, int32_t right, int32_t first) override;
    void onTabsBegin() override;
    void onTabsEnd() override;
    void onTab(const SoTabStop &stop) override;
    void onMargins(int32_t left, int32_t right) override;
    void onBreak(int32_t kind, int32_t flags) override;
    void onSection(int32_t section) override;
    void onSpacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;
    void end() override { out_.flush(); }

private:
    OutBuffer out_;
    // The whole SoChar line of each code, ready to copy.
    CodeTable<64, false> charLines_;
};

} // namespace dxconv
