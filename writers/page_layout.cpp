#include "writers/page_layout.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

LineComposer::LineComposer(LineSink &sink) : sink_(sink), cols_(columns_of(para_)) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        Utf8 &cell = utf8_[c];
        cell.len = static_cast<uint8_t>(std::min(u.size(), sizeof cell.bytes));
        std::fill_n(cell.bytes, sizeof cell.bytes, '\0');
        std::copy(u.data(), u.data() + cell.len, cell.bytes);
    }
}

LineCell LineComposer::cell_of(uint8_t code, const CharFormat &f, uint32_t item) const {
    LineCell c;
    std::copy(utf8_[code].bytes, utf8_[code].bytes + 3, c.bytes);
    c.len = utf8_[code].len;
    c.format = f;
    c.item = item;
    return c;
}

void LineComposer::begin_paragraph() {
    if (begun_) return;
    begun_ = true;
    start_line(cols_.first, false);
    lastType_ = chars_.halfPoints;
}

void LineComposer::start_line(int indent, bool wrapped) {
    cells_.clear();  // keeping their room
    gaps_.clear();
    hasTab_ = false;
    indent_ = indent;
    col_ = indent_;
    spaces_ = 0;
    hasContent_ = false;
    wrapped_ = wrapped;
}

void LineComposer::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i];
        const uint32_t item = item_++;
        if (c == 0x20) {
            end_word();
            if (spaces_ == 0) spaceFormat_ = f;
            // More spaces than a line holds show no differently.
            spaces_ = std::min(spaces_ + 1, 4 * kTextColumns);
        } else if (c) {
            word_char(cell_of(c, f, item));
        }
    }
}

void LineComposer::put_no_break_space(const CharFormat &f) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    word_char(cell_of(0x20, f, item_++));
}

void LineComposer::put_tab(const CharFormat &f, const Item *after, size_t n) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    ++item_;
    end_word();
    const int from = col_ + spaces_;
    const int to = place_tab(layout(), from, after, n).column;
    if (to > cols_.right && hasContent_) {
        // Past the right indent: the text after the tab starts the next line.
        new_line();
    } else {
        col_ = std::min(to, cols_.right);  // never past the printable area
        hasContent_ = true;
        hasTab_ = true;
    }
    spaces_ = 0;
}

void LineComposer::put_page_break(const CharFormat &f) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    ++item_;
    end_word();
    if (hasContent_ || !cells_.empty()) new_line();
    sink_.page_break();
}

void LineComposer::on_break(int32_t kind, int32_t flags) {
    settle();
    if (kind == 1 || begun_) end_paragraph();
    ParagraphFeed::on_break(kind, flags);
}

// A ruler inside the paragraph: the line in progress ends as it was set,
// and the paragraph goes on from the next line under the new layout.
void LineComposer::end_piece() {
    end_word();
    if (hasContent_ || !cells_.empty()) emit(true);
}

void LineComposer::begin_piece() {
    cols_ = columns_of(layout());
    start_line(cols_.left, true);
}

void LineComposer::end() {
    settle();
    if (begun_) end_paragraph();
}

void LineComposer::end_paragraph() {
    begin_paragraph();
    end_word();
    emit(true);
    begun_ = false;
    item_ = 0;
}

void LineComposer::put(int at, const LineCell &c) {
    if (static_cast<int>(cells_.size()) <= at) cells_.resize(static_cast<size_t>(at) + 1);
    cells_[static_cast<size_t>(at)] = c;
}

void LineComposer::new_line() {
    emit(false);
    start_line(cols_.left, true);
}

// A word: characters and no-break spaces up to the next space, tab, page
// break or paragraph end.  It is gathered whole, to see whether it fits the
// line, unless it is longer than any line: then it is placed as it comes.
void LineComposer::word_char(const LineCell &c) {
    if (placing_) {
        place_char(c);
        return;
    }
    word_.push_back(c);
    if (word_.size() > static_cast<size_t>(kTextColumns)) {
        start_placing(static_cast<int>(word_.size()));
        for (const LineCell &w : word_) place_char(w);
        word_.clear();
    }
}

void LineComposer::end_word() {
    if (!placing_) {
        if (word_.empty()) return;
        start_placing(static_cast<int>(word_.size()));
        for (const LineCell &w : word_) place_char(w);
        word_.clear();
    }
    col_ = start_ + placed_;
    spaces_ = 0;
    hasContent_ = true;
    placing_ = false;
}

void LineComposer::start_placing(int length) {
    const int right = cols_.right;
    if (wrapped_ && !hasContent_) spaces_ = 0;  // a wrapped line starts with its word
    start_ = col_ + spaces_;
    if ((hasContent_ && start_ + length > right) || (!hasContent_ && start_ >= right)) {
        // The word does not fit after what is on the line, or spaces at its
        // start fill the whole line: it starts the next one.
        new_line();
        start_ = col_;
    }
    if (hasContent_ && spaces_ > 0) {
        gaps_.push_back(start_ - 1);
        // The spaces between words keep their format: an underline runs
        // through them.
        LineCell space = cell_of(0x20, spaceFormat_);
        for (int c = col_; c < start_; ++c) put(c, space);
    }
    longWord_ = length > right - indent_;
    wordRight_ = right;
    placed_ = 0;
    placing_ = true;
}

void LineComposer::place_char(const LineCell &c) {
    const int at = start_ + placed_;
    if (longWord_ && at >= wordRight_ && at > indent_ && placed_ > 0) {
        // A word longer than the line is broken where the line ends.
        new_line();
        start_ = col_ - placed_;
    }
    put(start_ + placed_, c);
    ++placed_;
}

void LineComposer::emit(bool last) {
    const int right = cols_.right;
    // The columns the text covers, trailing spaces left out.
    int end = static_cast<int>(cells_.size());
    while (end > 0 && cells_[static_cast<size_t>(end) - 1].blank()) --end;
    cells_.resize(static_cast<size_t>(end));
    while (!gaps_.empty() && gaps_.back() >= end) gaps_.pop_back();

    int shift = 0;  // columns a centred line moves right
    int extra = 0;  // columns the gaps between words are widened by
    const ParaFormat &format = layout();
    if (format.align == Align::Centre && end < right) {
        // Centred between the line's own indent and the right indent.
        shift = (right - end) / 2;
    } else if (format.align == Align::Justify && !last && !hasTab_ && !gaps_.empty() &&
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
        line.cells = cells_.data();  // the line as it was filled
        line.columns = cells_.size();
    }
    line.spacing = format.spacing;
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

}  // namespace dxconv
