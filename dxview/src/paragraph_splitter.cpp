/*
 * Cuts a stream of writer calls into finished paragraphs, each with markup, plain text and an
 * estimated height. Layout calls are recorded in layout_ and, while rendering, also passed to
 * html_; text and special codes are counted against a per-paragraph bound first. A break of kind
 * 1, or close_last at the end of the document, moves the collected state into done_ and sets
 * ready_. The caller then has to call take() before another paragraph finishes, because done_
 * holds just one.
 */
#include "paragraph_splitter.h"

#include "host/cp437.h"
#include "host/meaning.h"
#include "writers/format_state.h"

#include <algorithm>

namespace dxview {

using dxhost::Special;

// Sends only the kinds of call that were seen, so the receiving writer keeps its own defaults for
// the rest. An attribute stored as 1 is sent as an explicit off, one stored as 0 not at all.
void LayoutMemory::replay(dxhost::Writer &w) const {
    if (hasIndents) w.on_indents(indents[0], indents[1], indents[2]);
    if (hasAlign) w.on_align(align);
    if (hasTabs) {
        w.on_tabs_begin();
        for (const SoTabStop &t : tabs) w.on_tab(t);
        w.on_tabs_end();
    }
    if (hasSpacing) w.on_spacing(spacing[0], spacing[1], spacing[2], spacing[3]);
    if (hasPitch) w.on_pitch(pitch);
    for (int code = 0; code < kAttrCodes; ++code)
        if (attrs[static_cast<size_t>(code)])
            w.on_attr(code, attrs[static_cast<size_t>(code)] == 2 ? 1 : 0);
}

ParagraphSplitter::ParagraphSplitter(size_t maxItems, bool render)
    : maxItems_(maxItems), render_(render) {}

// The layout is stored even when not rendering; html_ then gets it later, when set_render switches
// rendering on.
void ParagraphSplitter::restore(const LayoutMemory &m) {
    layout_ = m;
    if (render_) m.replay(html_);
}

void ParagraphSplitter::set_render(bool on) {
    // Only the change from off to on needs a replay: while rendering, html_ has heard the layout
    // calls itself.
    if (on && !render_) {
        // Character attributes switched off while not rendering must be
        // off in the HTML writer too: every remembered one is replayed.
        layout_.replay(html_);
        text_.clear();
    }
    render_ = on;
}

Paragraph ParagraphSplitter::take() {
    ready_ = false;
    Paragraph p = std::move(done_);
    // A moved-from string has no specified content, so done_ is replaced by a fresh Paragraph.
    done_ = Paragraph{};
    return p;
}

// Books one item of the open paragraph, either as kept or as dropped, so it must be called exactly
// once per item.
bool ParagraphSplitter::admit() {
    if (items_ >= maxItems_) {
        ++dropped_;
        return false;
    }
    ++items_;
    return true;
}

void ParagraphSplitter::on_text(const uint8_t *codes, size_t n) {
    if (render_) {
        for (size_t i = 0; i < n; ++i) on_char(codes[i]);
        return;
    }
    // The index pass counts: every code of a run is 0..255, and 0 is
    // dropped as the HTML writer drops it.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) kept += codes[i] != 0;
    // The inner min keeps the unsigned subtraction from wrapping. With maxItems_ 100, items_ 98
    // and four nonzero codes, room is 2, so two are taken and two dropped, the same totals on_char
    // would reach one by one.
    const size_t room = maxItems_ - std::min(maxItems_, items_);
    const size_t taken = std::min(kept, room);
    items_ += taken;
    dropped_ += kept - taken;
    columns_ += static_cast<int>(taken);
}

void ParagraphSplitter::on_char(int32_t ch) {
    // The HTML writer keeps codes 1..255 only.
    if (ch <= 0 || ch > 0xFF || !admit()) return;
    ++columns_;
    if (!render_) return;
    html_.on_char(ch);
    text_ += dxhost::Cp437::instance().utf8(static_cast<uint8_t>(ch));
}

void ParagraphSplitter::on_special(int32_t code, int32_t count) {
    switch (dxhost::special_for(code)) {
        case Special::Tab:
            // Returning, rather than leaving the switch, keeps an item past the bound out of html_
            // as well.
            if (!admit()) return;
            if (render_) text_ += '\t';
            // Moves to the next multiple of 8, always by at least one column: 0 gives 8, 8 gives
            // 16, 10 gives 16.
            columns_ = (columns_ / 8 + 1) * 8;
            break;
        case Special::NoBreakSpace:
            if (!admit()) return;
            if (render_) text_ += "\u00a0";
            ++columns_;
            break;
        case Special::PageBreak:
            if (!admit()) return;
            pageBreak_ = true;
            break;
        case Special::SoftWordEnd:
        case Special::Unknown: break;
    }
    if (render_) html_.on_special(code, count);
}

void ParagraphSplitter::on_attr(int32_t attr, int32_t on) {
    // Codes outside the table are not remembered but still reach html_ below.
    if (attr >= 0 && attr < LayoutMemory::kAttrCodes)
        layout_.attrs[static_cast<size_t>(attr)] = on ? 2 : 1;
    if (render_) html_.on_attr(attr, on);
}

void ParagraphSplitter::on_pitch(int32_t value) {
    layout_.hasPitch = true;
    layout_.pitch = value;
    if (render_) html_.on_pitch(value);
}

void ParagraphSplitter::on_align(int32_t align) {
    layout_.hasAlign = true;
    layout_.align = align;
    if (render_) html_.on_align(align);
}

void ParagraphSplitter::on_indents(int32_t left, int32_t right, int32_t first) {
    layout_.hasIndents = true;
    layout_.indents[0] = left;
    layout_.indents[1] = right;
    layout_.indents[2] = first;
    if (render_) html_.on_indents(left, right, first);
}

void ParagraphSplitter::on_tabs_begin() {
    // Stops gather in a separate list, so layout() shows the previous complete set until
    // on_tabs_end replaces it.
    pendingTabs_.clear();
    if (render_) html_.on_tabs_begin();
}

void ParagraphSplitter::on_tab(const SoTabStop &stop) {
    if (pendingTabs_.size() < LayoutMemory::kMaxTabs) pendingTabs_.push_back(stop);
    if (render_) html_.on_tab(stop);
}

void ParagraphSplitter::on_tabs_end() {
    layout_.hasTabs = true;
    layout_.tabs = pendingTabs_;
    if (render_) html_.on_tabs_end();
}

void ParagraphSplitter::on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) {
    layout_.hasSpacing = true;
    layout_.spacing[0] = kind;
    layout_.spacing[1] = spacing;
    layout_.spacing[2] = before;
    layout_.spacing[3] = after;
    if (render_) html_.on_spacing(kind, spacing, before, after);
}

void ParagraphSplitter::on_break(int32_t kind, int32_t flags) {
    // html_ must hear the break first, since finish_paragraph takes the markup out of it.
    if (render_) html_.on_break(kind, flags);
    if (kind == 1) finish_paragraph();
}

void ParagraphSplitter::close_last() {
    if (closed_) return;
    closed_ = true;
    // Dropped items count too: with a bound of 0 nothing is kept, yet the paragraph did hold
    // something.
    const bool any = items_ > 0 || dropped_ > 0;
    if (render_) html_.end();  // sets the open paragraph, if any
    if (any) finish_paragraph();
}

void ParagraphSplitter::finish_paragraph() {
    // Height: the columns the text fills over the width between the
    // indents, in lines of the spacing in force.
    const int32_t left = layout_.hasIndents ? layout_.indents[0] : dxhost::kLeftMargin;
    const int32_t right = layout_.hasIndents ? layout_.indents[1] : 0;
    // At least 1, because the width is the divisor below and indents that meet or cross would give
    // zero or less.
    const int width =
        std::max(1, dxconv::column_of(dxhost::kRightEdge - right) - dxconv::column_of(left));
    // Rounds up: 130 columns over a width of 60 give 189 / 60 = 3 lines. An empty paragraph still
    // counts as one line.
    const int lines = std::max(1, (columns_ + width - 1) / width);
    int32_t spacing = layout_.hasSpacing ? layout_.spacing[1] : dxhost::kDefaultSpacing;
    spacing = std::clamp<int32_t>(spacing, 1, 4 * dxhost::kDefaultSpacing);

    done_.html = html_.take();
    done_.text = std::move(text_);
    text_.clear();
    done_.heightTwips = lines * spacing;
    done_.pageBreak = pageBreak_;
    done_.dropped = dropped_;
    ready_ = true;
    // Only the per-paragraph counters start over; layout_ stays, as the layout carries on into the
    // next paragraph.
    items_ = 0;
    dropped_ = 0;
    columns_ = 0;
    pageBreak_ = false;
}

}  // namespace dxview
