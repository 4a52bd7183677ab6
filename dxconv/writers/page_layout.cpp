#include "writers/page_layout.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

LineComposer::LineComposer(LineSink &sink) : sink_(sink), cols_(columnsOf(para_)) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        Utf8 &cell = utf8_[c];
        cell.len = static_cast<uint8_t>(std::min(u.size(), sizeof cell.bytes));
        std::fill_n(cell.bytes, sizeof cell.bytes, '\0');
        std::copy(u.data(), u.data() + cell.len, cell.bytes);
    }
}

LineCell LineComposer::cellOf(uint8_t code, const CharFormat &f) const {
    LineCell c;
    std::copy(utf8_[code].bytes, utf8_[code].bytes + 3, c.bytes);
    c.len = utf8_[code].len;
    c.format = f;
    return c;
}

void LineComposer::beginParagraph() {
    if (begun_)
        return;
    begun_ = true;
    startLine(cols_.first, false);
    lastType_ = chars_.halfPoints;
}

void LineComposer::startLine(int indent, bool wrapped) {
    cells_.clear(); // keeping their room
    gaps_.clear();
    hasTab_ = false;
    indent_ = indent;
    col_ = indent_;
    spaces_ = 0;
    hasContent_ = false;
    wrapped_ = wrapped;
}

void LineComposer::putText(const uint8_t *codes, size_t n, const CharFormat &f) {
    beginParagraph();
    lastType_ = f.halfPoints;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i];
        if (c == 0x20) {
            endWord();
            if (spaces_ == 0)
                spaceFormat_ = f;
            // More spaces than a line holds show no differently.
            spaces_ = std::min(spaces_ + 1, 4 * kTextColumns);
        } else if (c) {
            wordChar(cellOf(c, f));
        }
    }
}

void LineComposer::putNoBreakSpace(const CharFormat &f) {
    beginParagraph();
    lastType_ = f.halfPoints;
    wordChar(cellOf(0x20, f));
}

void LineComposer::putTab(const CharFormat &f, const Item *after, size_t n) {
    beginParagraph();
    lastType_ = f.halfPoints;
    endWord();
    const int from = col_ + spaces_;
    const int to = placeTab(para_, from, after, n).column;
    if (to > cols_.right && hasContent_) {
        // Past the right indent: the text after the tab starts the next line.
        newLine();
    } else {
        col_ = std::min(to, cols_.right); // never past the printable area
        hasContent_ = true;
        hasTab_ = true;
    }
    spaces_ = 0;
}

void LineComposer::putPageBreak(const CharFormat &f) {
    beginParagraph();
    lastType_ = f.halfPoints;
    endWord();
    if (hasContent_ || !cells_.empty())
        newLine();
    sink_.pageBreak();
}

void LineComposer::onBreak(int32_t kind, int32_t) {
    settle();
    if (kind == 1 || begun_)
        endParagraph();
}

void LineComposer::end() {
    settle();
    if (begun_)
        endParagraph();
}

void LineComposer::endParagraph() {
    beginParagraph();
    endWord();
    emit(true);
    begun_ = false;
}

void LineComposer::put(int at, const LineCell &c) {
    if (static_cast<int>(cells_.size()) <= at)
        cells_.resize(static_cast<size_t>(at) + 1);
    cells_[static_cast<size_t>(at)] = c;
}

void LineComposer::newLine() {
    emit(false);
    startLine(cols_.left, true);
}

// A word: characters and no-break spaces up to the next space, tab, page
// break or paragraph end.  It is gathered whole, to see whether it fits the
// line, unless it is longer than any line: then it is placed as it comes.
void LineComposer::wordChar(const LineCell &c) {
    if (placing_) {
        placeChar(c);
        return;
    }
    word_.push_back(c);
    if (word_.size() > static_cast<size_t>(kTextColumns)) {
        startPlacing(static_cast<int>(word_.size()));
        for (const LineCell &w : word_)
            placeChar(w);
        word_.clear();
    }
}

void LineComposer::endWord() {
    if (!placing_) {
        if (word_.empty())
            return;
        startPlacing(static_cast<int>(word_.size()));
        for (const LineCell &w : word_)
            placeChar(w);
        word_.clear();
    }
    col_ = start_ + placed_;
    spaces_ = 0;
    hasContent_ = true;
    placing_ = false;
}

void LineComposer::startPlacing(int length) {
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
    if (hasContent_ && spaces_ > 0) {
        gaps_.push_back(start_ - 1);
        // The spaces between words keep their format: an underline runs
        // through them.
        LineCell space = cellOf(0x20, spaceFormat_);
        for (int c = col_; c < start_; ++c)
            put(c, space);
    }
    longWord_ = length > right - indent_;
    wordRight_ = right;
    placed_ = 0;
    placing_ = true;
}

void LineComposer::placeChar(const LineCell &c) {
    const int at = start_ + placed_;
    if (longWord_ && at >= wordRight_ && at > indent_ && placed_ > 0) {
        // A word longer than the line is broken where the line ends.
        newLine();
        start_ = col_ - placed_;
    }
    put(start_ + placed_, c);
    ++placed_;
}

void LineComposer::emit(bool last) {
    const int right = cols_.right;
    // The columns the text covers, trailing spaces left out.
    int end = static_cast<int>(cells_.size());
    while (end > 0 && cells_[static_cast<size_t>(end) - 1].blank())
        --end;
    cells_.resize(static_cast<size_t>(end));
    while (!gaps_.empty() && gaps_.back() >= end)
        gaps_.pop_back();

    int shift = 0; // columns a centred line moves right
    int extra = 0; // columns the gaps between words are widened by
    if (para_.align == Align::Centre && end < right) {
        // Centred between the line's own indent and the right indent.
        shift = (right - end) / 2;
    } else if (para_.align == Align::Justify && !last && !hasTab_ && !gaps_.empty() &&
               end < right) {
        extra = right - end;
    }
    ComposedLine line;
    if (shift || extra) {
        out_.assign(static_cast<size_t>(shift), LineCell{});
        // Widen the gaps between words, the leftmost first, to fill the line.
        const int gaps = static_cast<int>(gaps_.size());
        size_t g = 0;
        for (int c = 0; c < end; ++c) {
            const LineCell &cell = cells_[static_cast<size_t>(c)];
            out_.push_back(cell);
            if (extra && g < gaps_.size() && gaps_[g] == c) {
                const int widen = extra / gaps + (static_cast<int>(g) < extra % gaps ? 1 : 0);
                out_.insert(out_.end(), static_cast<size_t>(widen), cell);
                ++g;
            }
        }
        line.cells = out_.data();
        line.columns = out_.size();
    } else {
        line.cells = cells_.data(); // the line as it was filled
        line.columns = cells_.size();
    }
    line.spacing = para_.spacing;
    bool any = false;
    int32_t type = 0;
    for (size_t c = 0; c < line.columns; ++c) {
        if (line.cells[c].len) {
            type = std::max(type, line.cells[c].format.halfPoints);
            any = true;
        }
    }
    // An empty line takes the type it would have been written in.
    line.halfPoints = any ? type : lastType_;
    sink_.line(line);
}

} // namespace dxconv
