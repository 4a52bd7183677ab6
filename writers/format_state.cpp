#include "writers/format_state.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

void FormattingWriter::on_attr(int32_t attr, int32_t on) {
    CharFormat f = chars_;
    switch (attr_for(attr)) {
        case Attr::Bold: f.bold = on != 0; break;
        case Attr::Underline: f.underline = on != 0; break;
        case Attr::Italic: f.italic = on != 0; break;
        case Attr::Strike: f.strike = on != 0; break;
        case Attr::Unknown: return;  // an attribute this host gives no meaning
    }
    if (!(f == chars_)) {
        chars_ = f;
        chars_changed();
    }
}

void FormattingWriter::layout_changed() {
    if (!inParagraph_) {
        piece_ = para_;
    } else if (afterTab_ && para_.align == piece_.align && para_.spacing == piece_.spacing &&
               para_.tabs == piece_.tabs) {
        indent_tab(piece_);
        piece_.left = para_.left;  // an indent tab: the first line keeps its indent
        piece_.right = para_.right;
        pending_ = false;
    } else {
        pending_ = true;
    }
}

void FormattingWriter::go_on_under_new_layout() {
    end_piece();
    pending_ = false;
    piece_ = para_;
    piece_.first = para_.left;  // the paragraph goes on: no first line of its own
    begin_piece();
}

void FormattingWriter::layout_paragraph_end() {
    inParagraph_ = false;
    afterTab_ = false;
    afterBreak_ = false;
    pending_ = false;
    piece_ = para_;
}

void FormattingWriter::on_pitch(int32_t value) {
    if (value <= 0 || value == chars_.halfPoints) return;
    chars_.halfPoints = value;
    chars_changed();
}

void FormattingWriter::on_align(int32_t align) {
    Align a = align_for(align);
    if (a == Align::Unknown || a == para_.align) return;
    para_.align = a;
    layout_changed();
    para_changed();
}

void FormattingWriter::on_indents(int32_t left, int32_t right, int32_t first) {
    if (para_.left == left && para_.right == right && para_.first == first) return;
    para_.left = left;
    para_.right = right;
    para_.first = first;
    layout_changed();
    para_changed();
}

void FormattingWriter::on_tabs_begin() { pendingTabs_.clear(); }

void FormattingWriter::on_tab(const SoTabStop &stop) {
    TabStop t;
    t.position = stop.position;
    t.kind = tab_kind_for(stop.type);
    if (t.kind == TabKind::Unknown) t.kind = TabKind::Left;
    if (stop.alignChar > 0 && stop.alignChar < 256)
        t.alignChar = Cp437::instance().code_point(static_cast<uint8_t>(stop.alignChar));
    pendingTabs_.push_back(t);
}

void FormattingWriter::on_tabs_end() {
    // A ruler lists its stops left to right as a rule: sorted only if not.
    auto left_of = [](const TabStop &a, const TabStop &b) { return a.position < b.position; };
    if (!std::is_sorted(pendingTabs_.begin(), pendingTabs_.end(), left_of))
        std::stable_sort(pendingTabs_.begin(), pendingTabs_.end(), left_of);
    if (pendingTabs_ == para_.tabs) return;
    para_.tabs = pendingTabs_;
    layout_changed();
    para_changed();
}

void FormattingWriter::on_spacing(int32_t, int32_t spacing, int32_t, int32_t) {
    if (spacing <= 0 || spacing == para_.spacing) return;
    para_.spacing = spacing;
    layout_changed();
    para_changed();
}

ParaColumns columns_of(const ParaFormat &p) {
    ParaColumns c;
    c.left = std::min(column_of(p.left), kTextColumns - 1);
    c.first = std::min(column_of(p.first), kTextColumns - 1);
    const int minimum = std::max(c.left, c.first) + 1;
    c.right = std::clamp(column_of(kRightEdge - p.right), minimum, kTextColumns);
    return c;
}

const TabStop *next_stop(const ParaFormat &p, int col) {
    for (const TabStop &t : p.tabs)
        if (column_of(t.position) > col) return &t;
    return nullptr;
}

TabPlace place_tab(const ParaFormat &p, int col, const Item *after, size_t n) {
    TabPlace place;
    place.stop = next_stop(p, col);
    if (!place.stop) {
        place.column = (col / 8 + 1) * 8;
        return place;
    }
    const int at = column_of(place.stop->position);
    if (place.stop->kind == TabKind::Left) {
        place.column = at;
        return place;
    }
    // The text that the stop lines up: up to the next tab or the end.
    const Cp437 &cp = Cp437::instance();
    const bool decimal = place.stop->kind == TabKind::Decimal;
    int before = 0;
    for (size_t i = 0; i < n; ++i) {
        const Item &it = after[i];
        if (it.kind == Item::Tab || it.kind == Item::PageBreak) break;
        if (decimal && it.kind == Item::Char && cp.code_point(it.code) == place.stop->alignChar)
            break;
        ++before;
    }
    // A decimal stop with no alignment character in the text works as a
    // right stop.
    place.column = at - before;
    if (place.column <= col) {
        place.column = col + 1;
        place.overflow = true;
        return place;
    }
    place.endsAtStop =
        !decimal || before == static_cast<int>(n) || after[before].kind != Item::Char;
    return place;
}

bool tab_breaks_line(const ParaFormat &p, int col, const TabPlace &place, const Item *after,
                     size_t n) {
    const ParaColumns c = columns_of(p);
    if (col <= std::min(c.first, c.left) || col > c.right) return false;
    int word = 0;  // the word right after the tab
    while (static_cast<size_t>(word) < n &&
           (after[word].kind == Item::Char || after[word].kind == Item::NoBreakSpace))
        ++word;
    return place.column > c.right || (word > 0 && place.column + word > c.right);
}

bool stop_listed(const ParaFormat &p, const TabStop &t) {
    return t.position > kLeftMargin && column_of(t.position) <= columns_of(p).right;
}

static bool space_needed_at_tab(const ParaFormat &p, int col, const TabPlace &place,
                                const TabPlace *previous, bool otherPitch) {
    // Text that overflows its stop, here or at the tab before (the reader
    // then counts the line on in its own way).
    if (place.overflow || (previous && previous->overflow)) return true;
    // Characters wider or narrower than a column before the tab: where the
    // text ends, and so which stop the tab meets and whether its text then
    // fits before it, is the reader's ("clientforecast" at pitch 5).
    if (otherPitch) return true;
    // A centred line is placed by the reader, and with it the column each
    // of its tabs starts from: which stop a tab meets, if any, is then the
    // reader's, and a tab that meets none gives no room at all ("sucha").
    if (p.align == dxhost::Align::Centre) return true;
    if (col <= columns_of(p).right) return false;  // every word before the tab is on the first line
    for (const TabStop &t : p.tabs)
        if (t.kind != TabKind::Left) return true;
    return false;
}

TabSpace space_at_tab(const ParaFormat &p, int col, const TabPlace &place, const TabPlace *previous,
                      bool otherPitch) {
    if (!space_needed_at_tab(p, col, place, previous, otherPitch)) return TabSpace::None;
    // Lined up at its end, the text before would take the space as its own
    // last column and move left ("domore").
    if (previous && previous->endsAtStop) return TabSpace::After;
    // A space that reaches the column where the text after the tab starts
    // leaves the reader standing at its stop, and a reader goes on to a
    // stop beyond the place it stands at ("hisnew").
    if (place.column == col + 1) return TabSpace::After;
    return TabSpace::Before;
}

}  // namespace dxconv
