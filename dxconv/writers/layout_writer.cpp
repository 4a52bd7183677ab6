#include "writers/layout_writer.h"

#include "host/cp437.h"

#include <algorithm>
#include <cstring>

namespace dxconv {

using namespace dxhost;

LayoutWriter::LayoutWriter(std::ostream &out) : out_(out), cols_(columnsOf(para_)) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        Cell &cell = cells_[c];
        cell.len = static_cast<uint8_t>(std::min(u.size(), sizeof cell.bytes));
        std::copy(u.data(), u.data() + cell.len, cell.bytes);
    }
}

void LayoutWriter::beginParagraph() {
    if (begun_)
        return;
    begun_ = true;
    clearLine();
    line_.indent = cols_.first;
    col_ = line_.indent;
    spaces_ = 0;
    hasContent_ = false;
    wrapped_ = false;
}

void LayoutWriter::putText(const uint8_t *codes, size_t n, const CharFormat &) {
    beginParagraph();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i];
        if (c == 0x20) {
            endWord();
            // More spaces than a line holds show no differently.
            spaces_ = std::min(spaces_ + 1, 4 * kTextColumns);
        } else if (c) {
            wordChar(cells_[c]);
        }
    }
}

void LayoutWriter::putNoBreakSpace(const CharFormat &) {
    beginParagraph();
    Cell c;
    c.bytes[0] = ' ';
    c.len = 1;
    wordChar(c);
}

void LayoutWriter::putTab(const CharFormat &, const Item *after, size_t n) {
    beginParagraph();
    endWord();
    const int from = col_ + spaces_;
    const int to = placeTab(para_, from, after, n).column;
    if (to > cols_.right && hasContent_) {
        // Past the right indent: the text after the tab starts the next line.
        newLine();
    } else {
        col_ = std::min(to, cols_.right); // never past the printable area
        hasContent_ = true;
        line_.hasTab = true;
    }
    spaces_ = 0;
}

void LayoutWriter::putPageBreak(const CharFormat &) {
    beginParagraph();
    endWord();
    if (hasContent_ || !line_.cells.empty())
        newLine();
    out_.put("\f\n");
}

void LayoutWriter::onBreak(int32_t kind, int32_t) {
    settle();
    if (kind == 1 || begun_)
        endParagraph();
    if (kind == 2)
        out_.flush();
    else
        out_.maybeFlush();
}

void LayoutWriter::end() {
    settle();
    if (begun_)
        endParagraph();
    out_.flush();
}

void LayoutWriter::endParagraph() {
    beginParagraph();
    endWord();
    emit(true);
    begun_ = false;
}

void LayoutWriter::put(int at, Cell c) {
    if (static_cast<int>(line_.cells.size()) <= at)
        line_.cells.resize(static_cast<size_t>(at) + 1);
    line_.cells[static_cast<size_t>(at)] = c;
}

void LayoutWriter::clearLine() {
    line_.cells.clear(); // keeping their room
    line_.gaps.clear();
    line_.hasTab = false;
}

void LayoutWriter::newLine() {
    emit(false);
    clearLine();
    line_.indent = cols_.left;
    col_ = line_.indent;
    spaces_ = 0;
    hasContent_ = false;
    wrapped_ = true;
}

// A word: characters and no-break spaces up to the next space, tab, page
// break or paragraph end.  It is gathered whole, to see whether it fits the
// line, unless it is longer than any line: then it is placed as it comes.
void LayoutWriter::wordChar(Cell c) {
    if (placing_) {
        placeChar(c);
        return;
    }
    word_.push_back(c);
    if (word_.size() > static_cast<size_t>(kTextColumns)) {
        startPlacing(static_cast<int>(word_.size()));
        for (const Cell &w : word_)
            placeChar(w);
        word_.clear();
    }
}

void LayoutWriter::endWord() {
    if (!placing_) {
        if (word_.empty())
            return;
        startPlacing(static_cast<int>(word_.size()));
        for (const Cell &w : word_)
            placeChar(w);
        word_.clear();
    }
    col_ = start_ + placed_;
    spaces_ = 0;
    hasContent_ = true;
    placing_ = false;
}

void LayoutWriter::startPlacing(int length) {
    const int right = cols_.right;
    if (wrapped_ && !hasContent_)
        spaces_ = 0; // a wrapped line starts with its word
    start_ = col_ + spaces_;
    if ((hasContent_ && start_ + length > right) || (!hasContent_ && start_ >= right)) {
        // The word does not fit after what is on the line, or spaces at its
        // start fill the whole line: it starts the next one.
        newLine();
        start_ = col_;
    }
    if (hasContent_ && spaces_ > 0)
        line_.gaps.push_back(start_ - 1);
    longWord_ = length > right - line_.indent;
    wordRight_ = right;
    placed_ = 0;
    placing_ = true;
}

void LayoutWriter::placeChar(Cell c) {
    const int at = start_ + placed_;
    if (longWord_ && at >= wordRight_ && at > line_.indent && placed_ > 0) {
        // A word longer than the line is broken where the line ends.
        newLine();
        start_ = col_ - placed_;
    }
    put(start_ + placed_, c);
    ++placed_;
}

void LayoutWriter::emit(bool last) {
    const int right = cols_.right;
    Line &line = line_;
    // The columns the text covers, trailing spaces left out.
    auto blank = [](const Cell &c) { return c.len == 0 || (c.len == 1 && c.bytes[0] == ' '); };
    int end = static_cast<int>(line.cells.size());
    while (end > 0 && blank(line.cells[static_cast<size_t>(end) - 1]))
        --end;
    line.cells.resize(static_cast<size_t>(end));
    while (!line.gaps.empty() && line.gaps.back() >= end)
        line.gaps.pop_back();

    int shift = 0;
    std::vector<int> widen; // extra spaces after each gap
    if (para_.align == Align::Centre && end < right) {
        // Centred between the line's own indent and the right indent.
        shift = (right - end) / 2;
    } else if (para_.align == Align::Justify && !last && !line.hasTab && !line.gaps.empty() &&
               end < right) {
        // Widen the gaps between words, the leftmost first, to fill the line.
        const int extra = right - end;
        const int gaps = static_cast<int>(line.gaps.size());
        widen.assign(line.gaps.size(), extra / gaps);
        for (int i = 0; i < extra % gaps; ++i)
            ++widen[static_cast<size_t>(i)];
    }

    // A line is never much longer than the page (a word past the right
    // indent goes to the next line, a long one is broken there, a tab goes
    // no further), each cell 3 bytes at most: far less than kMaxRoom.
    char *const start = out_.room(static_cast<size_t>(std::max(shift, 0) + right) + 3 * line.cells.size());
    char *p = std::fill_n(start, std::max(shift, 0), ' ');
    size_t g = 0;
    for (int c = 0; c < end; ++c) {
        const Cell &cell = line.cells[static_cast<size_t>(c)];
        if (cell.len) {
            std::memcpy(p, cell.bytes, 3);
            p += cell.len;
        } else {
            *p++ = ' ';
        }
        if (g < widen.size() && line.gaps[g] == c) {
            p = std::fill_n(p, widen[g], ' ');
            ++g;
        }
    }
    out_.advance(static_cast<size_t>(p - start));
    out_.put('\n');
    // Wider spacing shows as blank lines: 480 twips (double) adds one.
    const int lines = (para_.spacing + kDefaultSpacing / 2) / kDefaultSpacing;
    for (int i = 1; i < lines; ++i)
        out_.put('\n');
}

} // namespace dxconv
