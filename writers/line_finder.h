// Where the lines of a paragraph end, for a writer whose reader sets the
// lines itself (DOCX, ODT, RTF): the line composer the PDF sets its page
// with (page_layout.h), in the PDF's units (every type at its true width),
// fed the same calls, counts the lines it finishes and the characters on
// them.  Such a writer can then tell whether something comes on a
// paragraph's first line, and where the line it comes on began.
#pragma once

#include "writers/page_layout.h"

#include <cstdint>
#include <vector>

namespace dxconv {

class LineFinder : private LineSink, public LineComposer {
  public:
    LineFinder();
    // Whether the line in progress is the first of its paragraph (or of the
    // piece a ruler inside the paragraph begins).
    bool on_first_line() const { return lines_ == linesBefore_; }
    // Characters set on the lines finished since the document began
    // (neither spaces nor code 0: the items a writer counts with counted()).
    uint64_t placed() const { return placed_; }
    // Whether an item is one of the characters placed() counts.
    static bool counted(const Item &it) { return it.kind == Item::Char && counted(it.code); }
    // Whether a character code is one of them.
    static bool counted(uint8_t code) { return code != 0 && code != kSpaceCode; }

  private:
    void line(const ComposedLine &line) override;
    void paragraph_done() override { linesBefore_ = lines_; }
    void end_piece() override;
    void page_break() override {}
    int units_per_column() const override;
    int advance(const CharFormat &f) const override;
    bool wants_cells() const override { return false; }  // the lines' characters are counted

    uint64_t lines_ = 0;        // lines finished
    uint64_t linesBefore_ = 0;  // of them, before the open paragraph or piece
    uint64_t placed_ = 0;
};

// A writer that hears every call after a line finder has heard it, so that
// where the writer asks the finder (at an indent tab) it has set the lines
// before.  Base hands neither on_char to on_text nor on_text to on_char
// through the virtual call, so that the finder hears each character once.
template <class Base>
class FindingLines : public Base {
  public:
    using Base::Base;
    void on_char(int32_t ch) override {
        finder_.on_char(ch);
        Base::on_char(ch);
    }
    void on_text(const uint8_t *codes, size_t n) override {
        finder_.on_text(codes, n);
        Base::on_text(codes, n);
    }
    void on_special(int32_t code, int32_t count) override {
        finder_.on_special(code, count);
        Base::on_special(code, count);
    }
    void on_attr(int32_t attr, int32_t on) override {
        finder_.on_attr(attr, on);
        Base::on_attr(attr, on);
    }
    void on_pitch(int32_t value) override {
        finder_.on_pitch(value);
        Base::on_pitch(value);
    }
    void on_align(int32_t align) override {
        finder_.on_align(align);
        Base::on_align(align);
    }
    void on_indents(int32_t left, int32_t right, int32_t first) override {
        finder_.on_indents(left, right, first);
        Base::on_indents(left, right, first);
    }
    void on_tabs_begin() override {
        finder_.on_tabs_begin();
        Base::on_tabs_begin();
    }
    void on_tab(const SoTabStop &stop) override {
        finder_.on_tab(stop);
        Base::on_tab(stop);
    }
    void on_tabs_end() override {
        finder_.on_tabs_end();
        Base::on_tabs_end();
    }
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override {
        finder_.on_spacing(kind, spacing, before, after);
        Base::on_spacing(kind, spacing, before, after);
    }
    void on_break(int32_t kind, int32_t flags) override {
        finder_.on_break(kind, flags);
        Base::on_break(kind, flags);
    }
    void end() override {
        finder_.end();
        Base::end();
    }

  protected:
    // For a writer that overrides a call itself: it lets the finder hear it.
    LineFinder &finder() { return finder_; }

  private:
    LineFinder finder_;
};

// An indent tab moves the left edge of the lines after the one in
// progress.  On a paragraph's first line that is the paragraph's left
// indent; on a later line (the text before it has wrapped) such a writer
// ends the paragraph where that line begins, as the finder sets the lines,
// and goes on with a paragraph of its own whose first line is at the left
// edge until then and whose other lines are at the new one.  A split:
// where the part after it begins (in the writer's own count) and the layout
// until then.
struct IndentSplit {
    size_t at = 0;
    ParaFormat before;
};
// The layout of part k of a paragraph split so: the layout until the first
// split; after a split, its first line at the left edge until then and its
// other lines at the next split's (the last part: `end`, the paragraph's
// layout at its end).
ParaFormat part_layout(const std::vector<IndentSplit> &splits, size_t k, const ParaFormat &end);

}  // namespace dxconv
