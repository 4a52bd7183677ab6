// The layout in force, as the formatting calls leave it, for the writers
// that render it (layout text, PDF, HTML, RTF, DOCX, ODT).
#pragma once

#include "host/meaning.h"
#include "host/writer.h"

#include <string>
#include <vector>

namespace dxconv {

struct TabStop {
    int32_t position = 0;  // twips from the page's left edge
    dxhost::TabKind kind = dxhost::TabKind::Left;
    char32_t alignChar = U'.';
    bool operator==(const TabStop &) const = default;
};

struct ParaFormat {
    // Before any ruler the text runs from the left margin to column 79.
    int32_t left = dxhost::kLeftMargin;   // twips from the page's left edge
    int32_t right = 0;                    // twips back from column 79
    int32_t first = dxhost::kLeftMargin;  // first line, from the page's left edge
    dxhost::Align align = dxhost::Align::Left;
    int32_t spacing = dxhost::kDefaultSpacing;  // twips per line
    std::vector<TabStop> tabs;
    bool operator==(const ParaFormat &) const = default;
};

struct CharFormat {
    bool bold = false, underline = false, italic = false, strike = false;
    int32_t halfPoints = dxhost::kDefaultHalfPoints;
    bool operator==(const CharFormat &) const = default;
};

// The code page 437 codes of a space and of the no-break space.
inline constexpr uint8_t kSpaceCode = 0x20, kNoBreakSpaceCode = 0xFF;

// One thing in a paragraph, with the character format it came in.
struct Item {
    enum Kind { Char, Space, NoBreakSpace, Tab, PageBreak } kind;
    uint8_t code = 0;  // code page 437, for Char and Space
    CharFormat format;
};

// Tracks the formatting calls.  Writers derive from it, let it keep the
// state, and hear of changes through the two hooks.
class FormattingWriter : public dxhost::Writer {
  public:
    void on_attr(int32_t attr, int32_t on) override;
    void on_pitch(int32_t value) override;
    void on_align(int32_t align) override;
    void on_indents(int32_t left, int32_t right, int32_t first) override;
    void on_tabs_begin() override;
    void on_tab(const SoTabStop &stop) override;
    void on_tabs_end() override;
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;

  protected:
    virtual void para_changed() {}
    virtual void chars_changed() {}

    // A layout change inside a paragraph, the one rule of every writer:
    // - before the paragraph's first content it is the paragraph's layout;
    // - new indents right after a tab (an indent tab) move the left edge
    //   of the lines after the one in progress: the first line keeps its
    //   indent, so a label before the tab stays where it stands;
    // - any other change (a ruler) keeps what came before it as it was set:
    //   when more content follows, the paragraph goes on from a new line
    //   under the new layout, its lines all at the new left indent; a change
    //   with nothing after it waits for the next paragraph.
    // layout() is the layout the paragraph's text is being set in.  A
    // writer calls layout_before_content() before each content call (a
    // character, a tab, a no-break space, a page break) and
    // layout_paragraph_end() at each paragraph end; where the paragraph goes
    // on under a new layout, it hears end_piece() (layout() still the old
    // one) and then begin_piece().
    const ParaFormat &layout() const { return piece_; }
    // The character format a tab is written in, so that every writer
    // carries an attribute across a tab's gap alike: an attribute spans the
    // gap when it is on for the tab and was on for the content before it.
    // One switched on between the last content and the tab (the reader
    // sends an escape that follows a tab before the tab itself) starts
    // after the gap, with the word it was meant for.  Called before
    // layout_before_content for the tab.
    CharFormat tab_format() const {
        CharFormat f = chars_;
        f.bold = f.bold && settled_.bold;
        f.underline = f.underline && settled_.underline;
        f.italic = f.italic && settled_.italic;
        f.strike = f.strike && settled_.strike;
        return f;
    }
    // Called for every character: inline, the layout change out of line.
    void layout_before_content(bool tab) {
        if (pending_) go_on_under_new_layout();
        inParagraph_ = true;
        afterTab_ = tab;
        settled_ = chars_;
    }
    void layout_paragraph_end();
    virtual void end_piece() {}
    virtual void begin_piece() {}
    // An indent tab is about to move the left edge of the lines after the
    // one in progress; `before` is the layout until then.
    virtual void indent_tab(const ParaFormat & /*before*/) {}

    // The spaces right after a page break are not written, as at the start
    // of a wrapped line: the text after a break goes on at the top of the
    // next page at the left indent, in every writer, and a break followed by
    // nothing but spaces is a break at the paragraph's end.  A writer calls
    // content_met() for each tab, no-break space and page break, and asks
    // of each run of codes how many at its start are such spaces.
    void content_met(bool pageBreak) { afterBreak_ = pageBreak; }
    size_t spaces_after_break(const uint8_t *codes, size_t n) {
        if (!afterBreak_) return 0;
        size_t k = 0;
        while (k < n && (codes[k] == kSpaceCode || codes[k] == 0)) ++k;
        if (k < n) afterBreak_ = false;
        return k;
    }

    ParaFormat para_;
    CharFormat chars_;

  private:
    void layout_changed();
    void go_on_under_new_layout();

    std::vector<TabStop> pendingTabs_;
    ParaFormat piece_;
    CharFormat settled_;        // the character format at the last content call
    bool inParagraph_ = false;  // content came since the paragraph began
    bool afterTab_ = false;     // the last content call was a tab
    bool pending_ = false;      // the layout changed after content
    bool afterBreak_ = false;   // only spaces came since a page break
};

// The page every writer renders: US Letter, 8.5 inches wide, with the
// printable area from the left margin (720 twips, ruler column 5) to ruler
// column 79 (11376 twips).  Writers count in columns of that area: one ruler
// column (a tenth of an inch) is one character, column 0 at the left margin.
// A ruler may place text left of the margin (its columns 0 to 4) or beyond
// column 79; such text is set at the edge of the printable area, never off
// it, in every writer alike.
inline constexpr int kTextColumns =
    (dxhost::kRightEdge - dxhost::kLeftMargin) / dxhost::kTwipsPerColumn;  // 74

// The column of a position in twips from the paper's left edge, at 0 or
// more (positions left of the margin are at the margin).
inline int column_of(int32_t twips) {
    const int32_t rel = twips - dxhost::kLeftMargin;
    return rel <= 0 ? 0 : (rel + dxhost::kTwipsPerColumn / 2) / dxhost::kTwipsPerColumn;
}

// A paragraph's edges in columns of the printable area: where its lines
// after the first start, where the first starts, and the column its text
// ends before.  0 <= left, first < right <= kTextColumns.
struct ParaColumns {
    int left = 0;
    int first = 0;
    int right = kTextColumns;
};
ParaColumns columns_of(const ParaFormat &p);

// The tab stop a tab at `col` goes to, or null when the ruler has none
// beyond it.
const TabStop *next_stop(const ParaFormat &p, int col);

// What a tab stop lines up is the text after the tab up to the next tab,
// page break or paragraph end; the writers look at no more than this many
// characters of it (more than any stop on the page can take).
inline constexpr size_t kTabLookahead = 256;

struct TabPlace {
    int column = 0;                 // where the text after the tab starts
    const TabStop *stop = nullptr;  // the stop it goes to, if any
    // A right or decimal stop that cannot line its text up with a space
    // left before it: the text starts one column after `col` instead.
    bool overflow = false;
    // The text after the tab ends at the stop: a right stop, or a decimal
    // stop whose text has no alignment character, that lines it up.
    bool endsAtStop = false;
};
// Where the text after a tab at `col` starts: at a left stop the stop itself;
// before a right stop so that the text up to the next tab ends there; before
// a decimal stop so that its alignment character stands there.  With no stop
// beyond `col`, the next multiple of 8 columns.  Always at least one column
// after `col`, so that a tab never glues two words together.  `after` is
// what follows the tab (its first kTabLookahead characters at most).
TabPlace place_tab(const ParaFormat &p, int col, const Item *after, size_t n);

// Where a writer whose reader sets the lines itself (RTF, DOCX, ODT) puts a
// space at the tab at `col` (counted without wrapping, from the first line's
// indent), so that the reader never sets the text after it straight after
// the text before.  A space is needed where that text overflows its right
// or decimal stop (or the text at the tab before did), in a centred
// paragraph (the reader places the line, and so where its tabs start), and
// where the paragraph has wrapped by `col` (past the right indent) and the
// ruler has a right or decimal stop: the tab's column on its line is then
// the reader's, and so is which stop it meets.  So too where the line holds
// text in a type other than ten to the inch before the tab (`otherPitch`):
// the reader sets its true width, not the column a character that `col`
// counts.  The space goes before the tab, except where the text before was
// lined up at its end by the tab before (`previous`, the place of the tab
// before it on the line, if any: a space there would be lined up with it and
// move it left, onto the text before that tab) and where the text after the
// tab starts one column after `col` (a space before would leave the reader
// standing at the tab's own place, and a reader goes on to a stop beyond
// it): there it goes after the tab, at the start of the text the tab sets.
enum class TabSpace { None, Before, After };
TabSpace space_at_tab(const ParaFormat &p, int col, const TabPlace &place, const TabPlace *previous,
                      bool otherPitch);

// Whether an item is set in a type other than the page's ten characters to
// the inch, whose characters are not a column wide.
inline bool other_pitch(const CharFormat &f) { return f.halfPoints != dxhost::kDefaultHalfPoints; }

// A tab whose place lies past the right indent, or whose next word does not
// fit between its place and the right indent, ends its line: the text after
// it starts the next line, at the left indent.  A writer whose reader sets
// the lines itself knows that only for a tab on a line it has not wrapped
// (`col` counted without wrapping from the first line's indent, or from the
// left indent after such a break, at most the right indent), where it
// writes a line break instead of the tab and counts on from the left indent.
// `after` is what follows the tab, as for place_tab.
bool tab_breaks_line(const ParaFormat &p, int col, const TabPlace &place, const Item *after,
                     size_t n);

// Whether such a writer lists a stop: one at or left of the margin is never
// reached, and one past the right indent is never used (a tab to it ends the
// line), so that no reader sets text past the right indent or off the paper.
bool stop_listed(const ParaFormat &p, const TabStop &t);

}  // namespace dxconv
