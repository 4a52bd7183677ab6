// The page in fixed columns: a paragraph broken into lines, one character
// to a ruler column (a tenth of an inch), counted from the left margin.  It
// places indents, tab stops of every type, centred and justified lines, and
// wraps at the right indent.  The lines keep each character's format, so
// that a writer can draw them (PDF) or print them (laid-out text).
#ifndef DXCONV_WRITERS_PAGE_LAYOUT_H
#define DXCONV_WRITERS_PAGE_LAYOUT_H

#include "writers/format_state.h"

#include <string>
#include <vector>

namespace dxconv {

// One column of a line.
struct Cell {
    std::string text; // one UTF-8 character; empty where nothing stands
    CharFormat format;
};

struct LaidLine {
    enum Kind { Text, PageBreak } kind = Text;
    std::vector<Cell> cells; // from the left margin; no trailing blanks
    int32_t spacing = dxhost::kDefaultSpacing; // twips from this line to the next
    int32_t halfPoints = dxhost::kDefaultHalfPoints; // the largest type on the line
};

// A run of neighbouring columns in one format, for drawing.
struct LaidRun {
    int column;
    std::string text; // UTF-8, one character a column
    int columns;
    CharFormat format;
};

// The lines of one paragraph.  A page break inside it ends the line it is in
// and comes as a line of its own kind.  An empty paragraph is one empty line.
std::vector<LaidLine> layoutParagraph(const ParaFormat &p, const std::vector<Item> &items);

// The line as laid-out text shows it: a space for each empty column.
std::string lineText(const LaidLine &line);
// The runs of the line: the columns that hold something, split where the
// format changes or a column is empty.
std::vector<LaidRun> lineRuns(const LaidLine &line);

} // namespace dxconv

#endif
