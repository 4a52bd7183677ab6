// A writer whose format states a paragraph's properties before its text
// (DOCX, ODT): the paragraph's items with their character formats are
// gathered, so that the properties can be those of the whole paragraph —
// the format in force at its end (the format the ruler gives it) and the
// type its lines are spaced by (kTypeItems, writers/page_layout.h).  A
// paragraph longer than kPieceItems is handed on in
// pieces of that size: its properties are then those in force when the
// first piece goes, and the writer holds a bounded amount whatever the
// paragraph's length.  An indent tab after the paragraph's first line ends
// it where that line begins (IndentSplit, writers/line_finder.h).
#pragma once

#include "writers/format_state.h"
#include "writers/line_finder.h"

#include <vector>

namespace dxconv {

class WholeParagraphWriter : public FormattingWriter {
  public:
    static constexpr size_t kPieceItems = 16 * 1024;

    void on_char(int32_t ch) override;
    void on_special(int32_t code, int32_t count) override;
    void on_break(int32_t kind, int32_t flags) override;
    void end() override;
    void on_text(const uint8_t *codes, size_t n) override;

  protected:
    // A paragraph: its start, with the format it is written in and the
    // type its lines are spaced by; its items in pieces; its end.  An empty paragraph
    // has no pieces (it keeps its line).
    virtual void paragraph_start(const ParaFormat &format, int32_t halfPoints) = 0;
    virtual void paragraph_items(const Item *items, size_t n) = 0;
    virtual void paragraph_end() = 0;
    // After the last paragraph.
    virtual void finish() = 0;
    void end_piece() override;
    // An indent tab on a line after the paragraph's first, which begins
    // after `placed` characters (LineFinder::placed): the paragraph ends
    // where that line begins (IndentSplit).
    void split_line(uint64_t placed, const ParaFormat &before);

    // While paragraph_items runs: whether the writer puts a space before or
    // after the tab at items[i] (space_at_tab), counting columns from the
    // paragraph's first-line indent, a column a character, without wrapping
    // — as the RTF writer counts.
    bool space_before_tab_at(size_t i) const { return spaced_[i] == kSpaced; }
    bool space_after_tab_at(size_t i) const { return spaced_[i] == kSpacedAfter; }
    // Whether the tab at items[i] ends the first line (tab_breaks_line): the
    // writer puts a line break in its place.
    bool line_break_at(size_t i) const { return spaced_[i] == kBreak; }

  private:
    // A piece goes once there are enough items after it for any tab in it
    // to see the text its stop lines up.
    void add(Item it) {
        items_.push_back(it);
        counted_ += LineFinder::counted(it);
        open_ = true;
        if (items_.size() >= kPieceItems + kTabLookahead + 1) hand(kPieceItems);
    }
    void hand(size_t n);       // the first n items
    void hand_part(size_t n);  // the first n items, all in one paragraph
    void paragraph_done();
    std::vector<Item> items_;
    // Where the paragraph ends at the lines indent tabs came on: the item
    // each such line begins with, counted from the paragraph's start.
    std::vector<IndentSplit> splits_;
    size_t parts_ = 0;      // splits passed: the part being handed on
    size_t handed_ = 0;     // items of the paragraph handed on
    uint64_t counted_ = 0;  // characters added (LineFinder::counted)
    static constexpr uint8_t kSpaced = 1, kBreak = 2, kSpacedAfter = 3;
    std::vector<uint8_t> spaced_;  // of the piece being handed on: what each tab becomes
    ParaFormat format_;            // the format of the paragraph being written
    bool started_ = false;         // its start is written
    int col_ = 0;
    TabPlace lastTab_;  // the last tab on the line (its stop in format_)
    bool hasLastTab_ = false;
    bool otherPitch_ = false;  // the line holds text not ten to the inch (other_pitch)
    bool open_ = false;        // something came since the last paragraph end
    bool finished_ = false;
};

}  // namespace dxconv
