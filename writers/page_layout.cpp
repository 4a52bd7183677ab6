#include "writers/page_layout.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

LineComposer::LineComposer(LineSink &sink) : sink_(sink), cols_(columns_of(para_)) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        LineCell &cell = glyph_[c];
        cell.len = static_cast<uint8_t>(std::min(u.size(), sizeof cell.bytes));
        std::copy(u.data(), u.data() + cell.len, cell.bytes);
    }
}

// The paragraph's edges in the sink's units.
void LineComposer::set_edges() {
    upc_ = sink_.units_per_column();
    cols_ = columns_of(layout());
    cols_.left *= upc_;
    cols_.first *= upc_;
    cols_.right *= upc_;
}

LineCell LineComposer::cell_of(uint8_t code, const CharFormat &f, uint32_t item) const {
    LineCell c = glyph_[code];
    c.format = f;
    c.item = item;
    return c;
}

void LineComposer::begin_paragraph() {
    if (begun_) return;
    begun_ = true;
    set_edges();
    start_line(cols_.first, false);
    lastType_ = chars_.halfPoints;
}

void LineComposer::start_line(int indent, bool wrapped) {
    units_.clear();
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
    if (n) pageBroke_ = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = codes[i];
        const uint32_t item = item_++;
        if (c == 0x20) {
            end_word();
            if (spaces_ == 0) spaceFormat_ = f;
            // More spaces than a line holds show no differently.
            spaces_ = std::min(spaces_ + 1, 4 * kTextColumns);
        } else if (c) {
            word_char(c, f, item);
        }
    }
}

void LineComposer::put_no_break_space(const CharFormat &f) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    pageBroke_ = false;
    word_char(0x20, f, item_++);
}

void LineComposer::put_tab(const CharFormat &f, const Item *after, size_t n) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    ++item_;
    pageBroke_ = false;
    end_word();
    const int from = col_ + spaces_ * sink_.advance(spaceFormat_);
    const int to = place_tab_units(from, after, n);
    if (to > cols_.right && hasContent_) {
        // Past the right indent: the text after the tab starts the next line.
        new_line();
    } else {
        const int at = std::min(to, cols_.right);  // never past the printable area
        if (f.underline || f.strike) {
            // An underline or a strike-through the tab carries runs through
            // its gap.
            fill(col_, at, f);
        }
        col_ = at;
        hasContent_ = true;
        hasTab_ = true;
    }
    spaces_ = 0;
}

// place_tab (format_state.h) in the sink's units: where the text after a
// tab at `from` starts, the text a right or decimal stop lines up measured
// in its own type.  A tab moves at least one column, so that it never glues
// two words: a stop less than a column right of `from` (text in a type other
// than ten to the inch may end there) is not the tab's, as one at `from` is
// not.
int LineComposer::place_tab_units(int from, const Item *after, size_t n) const {
    const ParaFormat &p = layout();
    const int reach = from + upc_;  // the nearest place the text after the tab may start
    const TabStop *stop = nullptr;
    for (const TabStop &t : p.tabs)
        if (column_of(t.position) * upc_ >= reach) {
            stop = &t;
            break;
        }
    const int grid = 8 * upc_;
    if (!stop) return (reach + grid - 1) / grid * grid;
    const int at = column_of(stop->position) * upc_;
    if (stop->kind == TabKind::Left) return at;
    int before = 0;
    for (size_t i = 0; i < n; ++i) {
        const Item &it = after[i];
        if (it.kind == Item::Tab || it.kind == Item::PageBreak) break;
        if (stop->kind == TabKind::Decimal && it.kind == Item::Char &&
            Cp437::instance().code_point(it.code) == stop->alignChar)
            break;
        before += sink_.advance(it.format);
    }
    return std::max(at - before, reach);
}

void LineComposer::put_page_break(const CharFormat &f) {
    begin_paragraph();
    lastType_ = f.halfPoints;
    ++item_;
    end_word();
    if (hasContent_ || !units_.empty()) new_line();
    hand_page_break();
    pageBroke_ = true;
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
    if (hasContent_ || !units_.empty()) emit(true);
    end_part();
    pieceLines_ = 0;
}

// An indent tab on a line after the first of the paragraph or its piece:
// the office formats end their paragraph where that line begins (inside a
// word where the line cut one too long for it), so the lines before it are
// a part of their own.
void LineComposer::indent_tab(const ParaFormat &) {
    if (sink_.spaces_lines() && pieceLines_ > 0) end_part();
}

void LineComposer::begin_piece() {
    set_edges();
    start_line(cols_.left, true);
}

void LineComposer::end() {
    settle();
    if (begun_) end_paragraph();
}

void LineComposer::end_paragraph() {
    begin_paragraph();
    end_word();
    // A page break at the paragraph's end leaves no empty line: the next
    // page starts with the next paragraph.
    if (!(pageBroke_ && !hasContent_ && units_.empty())) emit(true);
    end_part();
    pieceLines_ = 0;
    begun_ = false;
    pageBroke_ = false;
    item_ = 0;
    paragraph_done();
}

void LineComposer::new_line() {
    emit(false);
    start_line(cols_.left, true);
}

// A word: characters and no-break spaces up to the next space, tab, page
// break or paragraph end.  It is gathered whole, to see whether it fits the
// line, unless it is longer than any line: then it is placed as it comes.
void LineComposer::word_char(uint8_t code, const CharFormat &f, uint32_t item) {
    if (placing_) {
        place_char(cell_of(code, f, item));
        return;
    }
    // Made where it is kept, the word's characters being most of the work.
    LineCell &c = word_.emplace_back(glyph_[code]);
    c.format = f;
    c.item = item;
    wordWidth_ += sink_.advance(f);
    if (wordWidth_ > kTextColumns * upc_) place_gathered();  // placed as it comes from here
}

// A word may break after a hyphen that has a character of the word before
// it and no digit after it, as readers of the office formats break it: the
// number of the gathered word's characters, up to such a hyphen, that fit
// in `room` units, or 0.
size_t LineComposer::hyphen_prefix(int room) const {
    size_t best = 0;
    int width = 0;
    for (size_t i = 0; i + 1 < word_.size(); ++i) {
        width += sink_.advance(word_[i].format);
        if (width > room) break;
        const LineCell &next = word_[i + 1];
        if (i > 0 && word_[i].len == 1 && word_[i].bytes[0] == '-' &&
            !(next.len == 1 && next.bytes[0] >= '0' && next.bytes[0] <= '9'))
            best = i + 1;
    }
    return best;
}

// The gathered word, on this line or the next; where it does not fit after
// what is on the line, the part up to a hyphen that fits stays.
void LineComposer::place_gathered() {
    if (hasContent_) {
        const int start = col_ + spaces_ * sink_.advance(spaceFormat_);
        if (start + wordWidth_ > cols_.right) {
            const size_t keep = hyphen_prefix(cols_.right - start);
            if (keep) {
                int width = 0;
                for (size_t i = 0; i < keep; ++i) width += sink_.advance(word_[i].format);
                start_placing(width);
                for (size_t i = 0; i < keep; ++i) place_char(word_[i]);
                col_ = start_ + placed_;
                placing_ = false;
                new_line();
                word_.erase(word_.begin(), word_.begin() + static_cast<std::ptrdiff_t>(keep));
                wordWidth_ -= width;
            }
        }
    }
    start_placing(wordWidth_);
    for (const LineCell &w : word_) place_char(w);
    word_.clear();
    wordWidth_ = 0;
}

void LineComposer::end_word() {
    if (!placing_) {
        if (word_.empty()) return;
        place_gathered();
    }
    col_ = start_ + placed_;
    spaces_ = 0;
    hasContent_ = true;
    placing_ = false;
}

void LineComposer::start_placing(int length) {
    const int right = cols_.right;
    if (wrapped_ && !hasContent_) spaces_ = 0;  // a wrapped line starts with its word
    start_ = col_ + spaces_ * sink_.advance(spaceFormat_);
    if ((hasContent_ || start_ > indent_) && start_ + length > right) {
        // The word does not fit after what is on the line, its text or the
        // spaces at its start: it starts the next one.
        new_line();
        start_ = col_;
    }
    if (hasContent_ && spaces_ > 0) {
        gaps_.push_back(start_ - 1);
        // The spaces between words keep their format: an underline runs
        // through them.
        fill(col_, start_, spaceFormat_);
    }
    longWord_ = length > right - indent_;
    wordRight_ = right;
    placed_ = 0;
    placing_ = true;
}

void LineComposer::place_char(const LineCell &c) {
    const int width = sink_.advance(c.format);
    const int at = start_ + placed_;
    if (longWord_ && at + width > wordRight_ && at > indent_ && placed_ > 0) break_long_word(at, c);
    put_char(start_ + placed_, c);
    placed_ += width;
}

// A word longer than the line is broken where the line ends, `at`: after
// its last hyphen on the line (not one before a digit, `next` being the
// character to come), else there.  The part after the break starts the
// next line.
void LineComposer::break_long_word(int at, const LineCell &next) {
    const int end = std::min(at, units_.size());
    const int first = std::max(start_, indent_);  // its first unit on this line
    auto digit = [](const LineCell &d) {
        return d.len == 1 && d.bytes[0] >= '0' && d.bytes[0] <= '9';
    };
    int cut = end;
    for (size_t i = units_.spans(); i-- > 0;) {
        const int u = units_.span_at(i);
        if (u >= end) continue;
        if (u <= first) break;
        const LineCell &h = units_.span_cell(i);
        if (h.len != 1 || h.bytes[0] != '-') continue;
        // The character after the hyphen: past the units it covers.
        int after = std::min(units_.span_end(i), end);
        for (size_t k = i + 1; k < units_.spans() && after < end && units_.span_at(k) == after &&
                               units_.span_cell(k).covered;
             ++k)
            after = std::min(units_.span_end(k), end);
        if (digit(after < end ? units_.unit(after) : next)) continue;
        cut = after;
        break;
    }
    units_.truncate(end);
    carry_.clear();
    units_.move_tail(cut, carry_, 0);
    new_line();
    start_ = col_ + (end - cut) - placed_;
    carry_.move_tail(0, units_, col_);
}

// Units [from, to) blank in a format: spaces of its width, the last one
// taking what is left.
void LineComposer::fill(int from, int to, const CharFormat &f) {
    const LineCell space = cell_of(0x20, f);
    const int width = std::max(1, sink_.advance(f));
    for (int u = from; u < to; u += width) units_.set(u, space, std::min(width, to - u));
    units_.reach(to);
}

// A character at unit `at`, and the units it covers.
void LineComposer::put_char(int at, const LineCell &c) {
    units_.set(at, c, std::max(1, sink_.advance(c.format)));
}

// The end of the open line's text: trailing blanks (spaces, empty units)
// go.
int LineComposer::trimmed_end() {
    int end = units_.size();
    size_t i = units_.spans();
    while (end > 0) {
        if (i == 0 || units_.span_end(i - 1) < end) {
            end = i ? units_.span_end(i - 1) : 0;  // empty units
            continue;
        }
        // Unit end - 1 is the span's last: blank only when it is the span's
        // own blank cell (a covered unit is not).
        if (units_.span_at(i - 1) != end - 1 || !units_.span_cell(i - 1).blank()) break;
        --end;
        --i;
    }
    units_.truncate(end);
    return end;
}

void LineComposer::emit(bool last) {
    const int right = cols_.right;
    // The columns the text covers, trailing spaces left out.
    const int end = trimmed_end();
    while (!gaps_.empty() && gaps_.back() >= end) gaps_.pop_back();

    int shift = 0;  // columns a centred line moves right
    int extra = 0;  // columns the gaps between words are widened by
    const ParaFormat &format = layout();
    if (format.align == Align::Centre && end < right) {
        // Centred between the line's own indent and the right indent, in
        // whole columns.
        shift = (right - end) / upc_ / 2 * upc_;
    } else if (format.align == Align::Justify && !last && !hasTab_ && !gaps_.empty() &&
               end < right) {
        extra = (right - end) / upc_;  // whole columns
    }
    ComposedLine line;
    line.spacing = format.spacing;
    // The largest type on the line; an empty line takes the type it would
    // have been written in.
    // Its characters (not spaces), and the largest type of them.
    bool any = false;
    int32_t type = 0, glyphType = 0;
    size_t glyphs = 0;
    for (size_t i = 0; i < units_.spans(); ++i) {
        const LineCell &cell = units_.span_cell(i);
        if (!cell.len) continue;
        type = std::max(type, cell.format.halfPoints);
        any = true;
        if (cell.blank()) continue;
        glyphType = std::max(glyphType, cell.format.halfPoints);
        ++glyphs;
    }
    line.halfPoints = any ? type : lastType_;
    line.glyphs = glyphs;
    if (!sink_.wants_cells()) {
        line.columns = static_cast<size_t>(end);
        hand_line(line, glyphType, glyphs);
        return;
    }
    if (sink_.wants_spans()) {
        write_spans(shift, extra);
        line.spans = spans_.data();
        line.spanCount = spans_.size();
        line.columns = static_cast<size_t>(shift + end + (gaps_.empty() ? 0 : extra * upc_));
        hand_line(line, glyphType, glyphs);
        return;
    }
    units_.write_out(cells_);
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
                out_.insert(out_.end(), static_cast<size_t>(widen * upc_), cell);
                ++g;
            }
        }
        line.cells = out_.data();
        line.columns = out_.size();
    } else {
        line.cells = cells_.data();  // the line as it was filled
        line.columns = cells_.size();
    }
    hand_line(line, glyphType, glyphs);
}

// A finished line to the sink.  A sink that spaces lines gets it spaced
// by its part's type, once that is known (held_ until then).
void LineComposer::hand_line(ComposedLine line, int32_t glyphType, size_t glyphs) {
    ++pieceLines_;
    if (!sink_.spaces_lines()) {
        line.leadHalfPoints = line.halfPoints;
        sink_.line(line);
        return;
    }
    if (partSettled_) {
        line.leadHalfPoints = std::max(part_type(), glyphType);
        sink_.line(line);
        return;
    }
    partType_ = std::max(partType_, glyphType);
    partChars_ += glyphs;
    HeldLine h{line};
    if (line.spans) {
        h.from = heldSpans_.size();
        h.count = line.spanCount;
        heldSpans_.insert(heldSpans_.end(), line.spans, line.spans + line.spanCount);
    } else if (line.cells) {
        h.from = heldCells_.size();
        h.count = line.columns;
        heldCells_.insert(heldCells_.end(), line.cells, line.cells + line.columns);
    }
    held_.push_back(h);
    if (partChars_ >= kTypeItems) {
        hand_held();
        partSettled_ = true;
    }
}

void LineComposer::hand_page_break() {
    if (sink_.spaces_lines() && !partSettled_) {
        HeldLine h;
        h.pageBreak = true;
        held_.push_back(h);
        return;
    }
    sink_.page_break();
}

// The held lines and page breaks, in order, spaced by the part's type.
void LineComposer::hand_held() {
    for (const HeldLine &h : held_) {
        if (h.pageBreak) {
            sink_.page_break();
            continue;
        }
        ComposedLine line = h.line;
        if (line.spans) line.spans = heldSpans_.data() + h.from;
        if (line.cells) line.cells = heldCells_.data() + h.from;
        line.leadHalfPoints = part_type();
        sink_.line(line);
    }
    held_.clear();
    heldCells_.clear();
    heldSpans_.clear();
}

// The part ends: its lines go out, and the next part has a type of its own.
void LineComposer::end_part() {
    hand_held();
    partType_ = 0;
    partChars_ = 0;
    partSettled_ = false;
}

// The line's spans moved right by `shift` units, and the gaps between words
// widened as the cells are: the gap's last unit repeated after it, so a
// covered unit widens its span and a span's own unit is repeated as spans
// of a unit each.
void LineComposer::write_spans(int shift, int extra) {
    spans_.clear();
    const int gaps = static_cast<int>(gaps_.size());
    size_t g = 0;
    int offset = shift;
    const auto widen = [&](size_t k) {
        return (extra / gaps + (static_cast<int>(k) < extra % gaps ? 1 : 0)) * upc_;
    };
    for (size_t i = 0; i < units_.spans(); ++i) {
        const int at = units_.span_at(i), end = units_.span_end(i);
        const LineCell &cell = units_.span_cell(i);
        for (; extra && g < gaps_.size() && gaps_[g] < at; ++g) offset += widen(g);  // empty units
        LineSpan s{at + offset, end - at, cell};
        for (; extra && g < gaps_.size() && gaps_[g] < end; ++g) {
            const int add = widen(g);
            if (gaps_[g] == at) {
                // The span's own unit, repeated (an empty one as empty units).
                const int rest = s.width - 1;
                s.width = 1;
                spans_.push_back(s);
                if (cell.len || cell.covered)
                    for (int k = 1; k <= add; ++k) spans_.push_back({s.at + k, 1, cell});
                s = {s.at + add + 1, rest, LineCell::cover_of(cell.format)};
            } else {
                s.width += add;  // a covered unit, repeated
            }
            offset += add;
        }
        if (s.width > 0) spans_.push_back(s);
    }
}

}  // namespace dxconv
