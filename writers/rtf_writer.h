// An RTF document with the page's layout: indents, tab stops, alignment and
// line spacing per paragraph, type size from the pitch, attributes, and
// Unicode for everything outside ASCII.  Written as it is made.
#pragma once

#include "writers/code_table.h"
#include "writers/line_finder.h"
#include "writers/out_buffer.h"
#include "writers/paragraph_feed.h"

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dxconv {

class RtfWriter : public FindingLines<ParagraphFeed> {
  public:
    explicit RtfWriter(std::ostream &out);

    void begin(const dxhost::DocumentInfo &info) override;
    void end() override;
    void on_break(int32_t kind, int32_t flags) override;
    void on_indents(int32_t left, int32_t right, int32_t first) override;

  protected:
    void end_piece() override;
    void indent_tab(const ParaFormat &before) override;
    void put_text(const uint8_t *codes, size_t n, const CharFormat &f) override;
    void put_no_break_space(const CharFormat &f) override;
    void put_tab(const CharFormat &f, const Item *after, size_t n) override;
    void put_page_break(const CharFormat &f) override;

  private:
    // Character codes to RTF: ASCII as itself with \, { and } escaped, and
    // \uN with a one-byte fallback for everything else.
    using Table = CodeTable<16, true, '\\', '{', '}'>;

    void control(const char *word);
    void control(const char *word, int32_t value);
    void before_content(const CharFormat &f, bool pages = true);
    std::string paragraph_properties(const ParaFormat &p, int32_t type);
    void note_line_start(size_t at);
    void note_chars(const uint8_t *codes, size_t n, size_t at, int32_t type);
    void spill();
    void put_title(std::string_view name);
    void put_space();

    static constexpr size_t kHoldBytes = 64 * 1024;

    OutBuffer out_;
    HoldBuffer body_;           // the open paragraph's text, and what came before it
    size_t paraStart_ = 0;      // where the open paragraph's text begins in body_
    bool pardPending_ = false;  // its properties are still to be put there
    Table table_;
    // Whether a code's RTF starts with text (or a control symbol), which a
    // control word before it must be parted from by a space.
    bool needsDelimiter_[256] = {};
    bool delimit_ = false;        // a control word wants a space before text
    bool paraWritten_ = false;    // paragraph properties have been written
    ParaFormat writtenPara_;      // the paragraph properties in force in the file
    int32_t writtenAdvance_ = 0;  // the line height in force
    int32_t paraType_ = 0;        // the largest type of the part's characters so far
    int pagesPending_ = 0;        // page breaks that go out with the next content
    TabPlace lastTab_;            // the last tab on the line
    bool hasLastTab_ = false;
    // A tab goes on because new indents follow it (an indent tab): the text
    // its stop would line up comes after them, unseen.
    bool indentsFollow_ = false;
    bool paraOpen_ = false;    // something written since the last \par
    CharFormat written_;       // the character properties in force in the file
    int col_ = 0;              // column on the paragraph's first line
    bool otherPitch_ = false;  // the line holds text not ten to the inch (other_pitch)

    // An indent tab on a line after the paragraph's first ends the paragraph
    // where that line begins (IndentSplit, writers/line_finder.h).  Where a
    // line of the held paragraph may begin (note_line_start): the
    // characters before it (LineFinder::counted) and its place in body_,
    // noted a tab or a run of text at a time (a line may begin at any of a
    // run's characters: a word too long for its line is cut within it).
    struct LineStarts {
        uint64_t first = 0, end = 0;  // the counts of the line starts it holds
        uint64_t base = 0;            // the characters before the run's first
        size_t at = 0;                // where the tab or the run is in body_
        size_t codes = 0, n = 0;      // the run's codes in runCodes_ (none: a tab)
        // The largest type of the part's characters before the line start
        // at `first`, and of the characters from there to the next note.
        int32_t typeBefore = 0, type = 0;
    };
    struct LineStart {
        size_t at = 0;    // in body_
        size_t code = 0;  // its code in the run
    };
    LineStart line_start(const LineStarts &s, uint64_t count) const;
    uint64_t counted_ = 0;
    std::vector<LineStarts> lineStarts_;
    std::string runCodes_;
    std::vector<IndentSplit> splits_;  // at: where the part after it begins in body_
    std::vector<int32_t> partTypes_;   // the type of the part before each split
    bool spilled_ = false;             // part of the open paragraph has gone out
    // The last tab: where its line start is noted, where its own output
    // begins in body_ (after the character properties and page breaks
    // before it) and whether a control word wanted a delimiter there, and
    // whether a page break came right before it.
    struct LastTab {
        size_t note = 0, from = 0;
        bool delimit = false, afterBreak = false;
    } tab_;
};

}  // namespace dxconv
