// Text laid out on the page in fixed columns, one character to a ruler
// column (a tenth of an inch), counted from the left margin: indents, tab
// stops, centred and justified paragraphs, lines wrapped at the right indent,
// blank lines for wider line spacing, a form feed at a page break.  Each line
// is written as soon as it is complete, so a paragraph of any length takes
// the room of one line and one word.
#ifndef DXCONV_WRITERS_LAYOUT_WRITER_H
#define DXCONV_WRITERS_LAYOUT_WRITER_H

#include "writers/out_buffer.h"
#include "writers/paragraph_feed.h"

#include <ostream>
#include <vector>

namespace dxconv {

class LayoutWriter : public ParagraphFeed {
public:
    explicit LayoutWriter(std::ostream &out);

    void onBreak(int32_t kind, int32_t zero) override;
    void end() override;

protected:
    void paraChanged() override { cols_ = columnsOf(para_); }
    void putText(const uint8_t *codes, size_t n, const CharFormat &f) override;
    void putNoBreakSpace(const CharFormat &f) override;
    void putTab(const CharFormat &f, const Item *after, size_t n) override;
    void putPageBreak(const CharFormat &f) override;

private:
    // One column of a line: the UTF-8 of its character, nothing for an
    // empty column.
    struct Cell {
        char bytes[3] = {};
        uint8_t len = 0;
    };
    struct Line {
        std::vector<Cell> cells; // from column 0
        int indent = 0;          // column the line starts at
        std::vector<int> gaps;   // columns of the spaces between words
        bool hasTab = false;
    };

    void beginParagraph();
    void endParagraph();
    void clearLine();
    void newLine();
    void emit(bool last);
    void put(int at, Cell c);

    void wordChar(Cell c);
    void endWord();
    void startPlacing(int length);
    void placeChar(Cell c);

    OutBuffer out_;
    ParaColumns cols_; // the paragraph's edges, as para_ gives them
    Cell cells_[256]; // the cell of each code page 437 code

    bool begun_ = false;     // the paragraph has content
    Line line_;
    int col_ = 0;            // where the next thing goes on the line
    int spaces_ = 0;         // spaces waiting before the next word
    bool hasContent_ = false; // a word or tab on this line
    bool wrapped_ = false;   // the line is not the paragraph's first
    std::vector<Cell> word_; // the word being gathered
    bool placing_ = false;   // the word is longer than any line: placed as it comes
    int start_ = 0;          // where the word being placed started
    int placed_ = 0;         // characters of it placed
    bool longWord_ = false;  // the word is broken where the line ends
    int wordRight_ = 0;      // the right edge it is broken at
};

} // namespace dxconv

#endif
