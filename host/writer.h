// What a host builds from a document: one callback per routine the module
// calls, with the routine's arguments as the module passes them (the user
// words, which carry the Document, are taken off).
#pragma once

#include <dxfilter/dxfilter.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dxhost {

struct DocumentInfo {
    std::string path;        // as the caller named the file
    std::string baseName;    // the file name without its directory
    std::string formatName;  // what the module wrote into VwFileInfo
    std::string generation;  // "3.0" or "3.1" ("" when the name is unknown)
    uint64_t size = 0;       // bytes
};

// Every callback does nothing by default: override what you use.  Calls
// come in document order on the thread that runs Document::decode.
class Writer {
  public:
    virtual ~Writer() = default;

    // Before the first routine call of a document.
    virtual void begin(const DocumentInfo &) {}
    // After the end of the document (SoBreak kind 2) has been passed on.
    virtual void end() {}
    // Why the output could not be made (a temporary file, a library), once
    // that has happened; empty while all is well.  A host asks before it
    // keeps or sends what the writer wrote: a writer that failed may have
    // written nothing at all.
    virtual std::string output_error() const { return {}; }

    virtual void on_char(int32_t /*ch: code page 437*/) {}  // 1 SoChar
    // SoChar calls that came one after another with no other call between
    // them, the codes in document order: the Document hands text over this
    // way.  By default, on_char for each code.
    virtual void on_text(const uint8_t *codes, size_t n) {
        for (size_t i = 0; i < n; ++i) on_char(codes[i]);
    }
    virtual void on_special(int32_t /*code*/, int32_t /*count*/) {}  // 3 SoSpecial
    virtual void on_attr(int32_t /*attr*/, int32_t /*on*/) {}        // 4 SoAttr
    virtual void on_pitch(int32_t /*value*/) {}                      // 5 SoPitch
    virtual void on_align(int32_t /*align*/) {}                      // 6 SoAlign
    virtual void on_indents(int32_t /*left*/, int32_t /*right*/, int32_t /*first*/) {}  // 7
    virtual void on_tabs_begin() {}                                  // 8 SoTabsBegin
    virtual void on_tabs_end() {}                                    // 9 SoTabsEnd
    virtual void on_tab(const SoTabStop & /*stop*/) {}               // 10 SoTab
    virtual void on_margins(int32_t /*left*/, int32_t /*right*/) {}  // 11 SoMargins
    virtual void on_break(int32_t /*kind*/, int32_t /*flags*/) {}    // 13 SoBreak
    virtual void on_section(int32_t /*section*/) {}                  // 26 SoSection
    virtual void on_spacing(int32_t /*kind*/, int32_t /*spacing*/, int32_t /*before*/,
                            int32_t /*after*/) {}  // 46 SoSpacing
};

}  // namespace dxhost
