// The one line composer of the paged output (--layout text and PDF),
// counted from the left margin in the sink's units: the text sink's unit is
// a ruler column (a tenth of an inch) and every character takes one; the
// PDF's is a 24th of a column and a character takes its type's true width
// (pitch n: n to the inch).  It places indents, tab stops of every type,
// centred and justified lines, wraps at the right indent (after a hyphen in
// a word where the part before it fits), and hands each line to a sink as
// soon as it is complete, its units keeping their character formats: the
// text sink writes the characters, the PDF sink draws them.  So a paragraph
// of any length takes the room of one line and one word, and at pitch 10
// the PDF prints the page --layout shows.
#pragma once

#include "writers/line_units.h"
#include "writers/paragraph_feed.h"

#include <cstdint>
#include <vector>

namespace dxconv {

// A finished line: its columns from the left margin (centring and
// justification applied, no trailing blanks), the spacing to the next line,
// the largest type on it and the type it is spaced by.
struct LineSpan;
struct ComposedLine {
    const LineCell *cells = nullptr;  // none for a sink that does not want them
    size_t columns = 0;
    // The same line as spans, for a sink that wants them instead of cells.
    const LineSpan *spans = nullptr;
    size_t spanCount = 0;
    int32_t spacing = dxhost::kDefaultSpacing;        // twips, the ruler's
    int32_t halfPoints = dxhost::kDefaultHalfPoints;  // the largest type on the line
    size_t glyphs = 0;  // its characters (not spaces: LineFinder::counted, line_finder.h)
    // The type the line is spaced by (kTypeItems), for a sink that spaces
    // lines (LineSink::spaces_lines); for any other sink the line's own.
    int32_t leadHalfPoints = dxhost::kDefaultHalfPoints;
};

// The type a paragraph's lines are spaced by, the one rule of every paged
// format (PDF, RTF, DOCX, ODT): the largest type of the characters in the
// part of the paragraph that the office formats write as one paragraph (not
// spaces, tabs, no-break spaces or page breaks: the characters
// LineFinder::counted names, line_finder.h), or the type in force at the
// part's end where it has none.  A ruler inside the paragraph begins a new
// part, and so does an indent tab on a line after the part's first, at the
// line it comes on (IndentSplit, line_finder.h).  A writer decides it over
// what it holds, so that none holds more than a bounded amount: the PDF
// over a part's first kTypeItems characters, a later line in a larger type
// still being spaced by its own, so that no line is drawn over another;
// DOCX and ODT over the items they hold when the first piece goes
// (WholeParagraphWriter::kPieceItems), RTF over what it holds (kHoldBytes).
inline constexpr size_t kTypeItems = 16 * 1024;

// The units [at, at + width) of a finished line: `cell` in the first, the
// rest covered in its format.  Units no span holds are empty.
struct LineSpan {
    int at = 0, width = 0;
    LineCell cell;
};

// A run of neighbouring units that hold something, in one format (a
// character and the units it covers).
struct LineRun {
    size_t column = 0, columns = 0;
    const LineCell *cells = nullptr;
};
// Calls f(run) for each run of the line, left to right.
template <class F>
void for_each_run(const ComposedLine &line, F f) {
    size_t c = 0;
    while (c < line.columns) {
        if (line.cells[c].len == 0) {
            ++c;
            continue;
        }
        LineRun r{c, 1, line.cells + c};
        while (c + r.columns < line.columns &&
               (line.cells[c + r.columns].len != 0 || line.cells[c + r.columns].covered) &&
               line.cells[c + r.columns].format == line.cells[c].format)
            ++r.columns;
        f(r);
        c += r.columns;
    }
}

class LineSink {
  public:
    virtual void line(const ComposedLine &line) = 0;
    // A page break, after the line it ends.
    virtual void page_break() = 0;
    // The sink's units: how many make a ruler column, and how many a
    // character of a format takes.  The fixed-column page: one and one.
    virtual int units_per_column() const { return 1; }
    virtual int advance(const CharFormat &) const { return 1; }
    // Whether the sink reads a line's cells.  One that only counts lines
    // (how high each is) gets a line without them, its columns alone, which
    // spares writing out every unit of it.
    virtual bool wants_cells() const { return true; }
    // Whether the sink takes a line as spans (ComposedLine::spans) instead
    // of cells: a character is then one entry whatever its width, which
    // spares writing out every unit of the line (the PDF's are 24 to a
    // column).
    virtual bool wants_spans() const { return false; }
    // Whether the sink spaces lines by ComposedLine::leadHalfPoints (the
    // PDF, a host that counts its pages): the composer then holds the lines
    // of a part, and the page breaks among them, until the type they are
    // spaced by is known (the part's end, or its kTypeItems-th character).
    virtual bool spaces_lines() const { return false; }

  protected:
    ~LineSink() = default;
};

// The composer, fed by the document's calls.  A writer derives from it and
// from LineSink, and passes itself as the sink.
class LineComposer : public ParagraphFeed {
  public:
    explicit LineComposer(LineSink &sink);

    void on_break(int32_t kind, int32_t flags) override;
    void end() override;

  protected:
    // After a paragraph's last line: a sink that keeps what belongs to the
    // paragraph lets it go.
    virtual void paragraph_done() {}
    void para_changed() override { set_edges(); }
    void end_piece() override;
    void begin_piece() override;
    void indent_tab(const ParaFormat &before) override;
    void put_text(const uint8_t *codes, size_t n, const CharFormat &f) override;
    void put_no_break_space(const CharFormat &f) override;
    void put_tab(const CharFormat &f, const Item *after, size_t n) override;
    void put_page_break(const CharFormat &f) override;
    void skip_items(const uint8_t *, size_t n) override { item_ += static_cast<uint32_t>(n); }

  private:
    void set_edges();
    int place_tab_units(int from, const Item *after, size_t n) const;
    size_t hyphen_prefix(int room) const;
    void place_gathered();
    void begin_paragraph();
    void end_paragraph();
    void start_line(int indent, bool wrapped);
    void new_line();
    void emit(bool last);
    void hand_line(ComposedLine line, int32_t glyphType, size_t glyphs);
    void hand_page_break();
    void hand_held();
    void end_part();
    int32_t part_type() const { return partType_ ? partType_ : chars_.halfPoints; }
    void write_spans(int shift, int extra);
    int trimmed_end();
    void break_long_word(int at, const LineCell &next);
    LineCell cell_of(uint8_t code, const CharFormat &f, uint32_t item = LineCell::kNoItem) const;

    void word_char(uint8_t code, const CharFormat &f, uint32_t item);
    void end_word();
    void start_placing(int length);
    void place_char(const LineCell &c);
    void put_char(int at, const LineCell &c);
    void fill(int from, int to, const CharFormat &f);

    LineSink &sink_;
    ParaColumns cols_;     // the paragraph's edges in units, as layout() gives them
    int upc_ = 1;          // the sink's units to a column
    LineCell glyph_[256];  // each code page 437 code's cell: its UTF-8

    bool begun_ = false;           // the paragraph has content
    uint32_t item_ = 0;            // the next content item's number (LineCell::item)
    LineUnits units_;              // the open line, from column 0
    LineUnits carry_;              // a long word's part that goes on to the next line
    std::vector<LineCell> cells_;  // a finished line written out, for a sink that wants it
    int indent_ = 0;               // column the line starts at
    std::vector<int> gaps_;        // units of the spaces between words
    bool hasTab_ = false;
    std::vector<LineCell> out_;    // a centred or justified line, handed to the sink
    std::vector<LineSpan> spans_;  // a finished line as spans, for a sink that wants them
    int32_t lastType_ = dxhost::kDefaultHalfPoints;  // of the last thing placed

    // Lines held until the type they are spaced by is known, in order with
    // the page breaks among them; their cells or spans in one store each.
    struct HeldLine {
        ComposedLine line;
        size_t from = 0, count = 0;
        bool pageBreak = false;
    };
    std::vector<HeldLine> held_;
    std::vector<LineCell> heldCells_;
    std::vector<LineSpan> heldSpans_;
    int32_t partType_ = 0;      // the largest type of the part's characters so far
    size_t partChars_ = 0;      // its characters on the lines finished
    bool partSettled_ = false;  // kTypeItems of them: its lines go out as they come
    size_t pieceLines_ = 0;     // lines finished since the paragraph or its piece began

    int col_ = 0;                 // where the next thing goes on the line
    int spaces_ = 0;              // spaces waiting before the next word
    CharFormat spaceFormat_;      // the first of them: an underline runs through
    bool hasContent_ = false;     // a word or tab on this line
    bool wrapped_ = false;        // the line is not the paragraph's first
    std::vector<LineCell> word_;  // the word being gathered
    bool placing_ = false;        // the word is longer than any line: placed as it comes
    int start_ = 0;               // where the word being placed started
    int placed_ = 0;              // units of it placed
    int wordWidth_ = 0;           // units of the word being gathered
    bool pageBroke_ = false;      // the paragraph's last content is a page break
    bool longWord_ = false;       // the word is broken where the line ends
    int wordRight_ = 0;           // the right edge it is broken at
};

}  // namespace dxconv
