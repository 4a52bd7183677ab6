/*
 * Collects writer calls into separate paragraphs, with html_ writing its markup into the string
 * stream out_. Layout calls update layout_ whether or not rendering is on, and characters, tabs
 * and breaks pass admit(), which enforces the per-paragraph bound. When a paragraph ends,
 * finishParagraph reads and empties out_, fills done_ and sets ready_, and take() hands the result
 * over. Without rendering the same counters run, so heights and page breaks still come out, but
 * html_ and text_ receive nothing.
 */
#include "paragraph_writer.h"

#include "host/cp437.h"
#include "host/meaning.h"
#include "writers/format_state.h"

#include <algorithm>

namespace dxview {

using dxhost::Special;

// Tab stops go out between onTabsBegin and onTabsEnd, the same bracket in which they were
// received. Kinds never seen are left out, so the target's defaults stand.
void LayoutMemory::replay(dxhost::Writer &w) const {
    if (hasIndents)
        w.onIndents(indents[0], indents[1], indents[2]);
    if (hasAlign)
        w.onAlign(align);
    if (hasTabs) {
        w.onTabsBegin();
        for (const SoTabStop &t : tabs)
            w.onTab(t);
        w.onTabsEnd();
    }
    if (hasSpacing)
        w.onSpacing(spacing[0], spacing[1], spacing[2], spacing[3]);
    if (hasPitch)
        w.onPitch(pitch);
    for (int code = 0; code < kAttrCodes; ++code)
        if (attrs[static_cast<size_t>(code)])
            w.onAttr(code, attrs[static_cast<size_t>(code)] == 2 ? 1 : 0);
}

// html_ keeps writing to out_ for the life of the object, so the two belong together: emptying
// out_ is what separates one paragraph's markup from the next.
ParagraphWriter::ParagraphWriter(size_t maxItems, bool render)
    : html_(out_), maxItems_(maxItems), render_(render) {}

// Replaces the whole remembered layout, not just the kinds set in m. When not rendering, the
// replay is left to setRender.
void ParagraphWriter::restore(const LayoutMemory &m) {
    layout_ = m;
    if (render_)
        m.replay(html_);
}

void ParagraphWriter::setRender(bool on) {
    if (on && !render_) {
        // Character attributes switched off while not rendering must be
        // off in the HTML writer too: every remembered one is replayed.
        layout_.replay(html_);
        // Rendered text starts empty, to match the markup that begins at this point.
        text_.clear();
    }
    render_ = on;
}

Paragraph ParagraphWriter::take() {
    // Clears the flag together with the paragraph, so a second call without a new finish returns
    // an empty Paragraph.
    ready_ = false;
    Paragraph p = std::move(done_);
    done_ = Paragraph{};
    return p;
}

// False means the item is already counted in dropped_, and the caller must then leave columns,
// text and markup untouched.
bool ParagraphWriter::admit() {
    if (items_ >= maxItems_) {
        ++dropped_;
        return false;
    }
    ++items_;
    return true;
}

void ParagraphWriter::onText(const uint8_t *codes, size_t n) {
    if (render_) {
        for (size_t i = 0; i < n; ++i)
            onChar(codes[i]);
        return;
    }
    // The index pass counts: every code of a run is 0..255, and 0 is
    // dropped as the HTML writer drops it.
    size_t kept = 0;
    // The comparison adds 1 for each nonzero code, so the run 65, 0, 66 gives kept = 2.
    for (size_t i = 0; i < n; ++i)
        kept += codes[i] != 0;
    const size_t room = maxItems_ - std::min(maxItems_, items_);
    // A run that crosses the bound is split: with room for 3 and kept 5, three raise items_ and
    // columns_, and two go to dropped_.
    const size_t taken = std::min(kept, room);
    items_ += taken;
    dropped_ += kept - taken;
    columns_ += static_cast<int>(taken);
}

void ParagraphWriter::onChar(int32_t ch) {
    // The HTML writer keeps codes 1..255 only.
    if (ch <= 0 || ch > 0xFF || !admit())
        return;
    // Counted before the rendering test, so both modes arrive at the same height.
    ++columns_;
    if (!render_)
        return;
    html_.onChar(ch);
    text_ += dxhost::Cp437::instance().utf8(static_cast<uint8_t>(ch));
}

void ParagraphWriter::onSpecial(int32_t code, int32_t one) {
    switch (dxhost::specialFor(code)) {
    case Special::Tab:
        if (!admit())
            return;
        if (render_)
            text_ += '\t';
        // An estimate with a stop every 8 columns; the stops in layout_ are not consulted. From
        // column 13 it gives (1 + 1) * 8 = 16.
        columns_ = (columns_ / 8 + 1) * 8;
        break;
    case Special::NoBreakSpace:
        if (!admit())
            return;
        if (render_)
            text_ += "\u00a0";
        ++columns_;
        break;
    case Special::PageBreak:
        if (!admit())
            return;
        pageBreak_ = true;
        break;
    // These take no room and fill no columns, but are still passed on to html_ when rendering.
    case Special::SoftWordEnd:
    case Special::Unknown: break;
    }
    if (render_)
        html_.onSpecial(code, one);
}

void ParagraphWriter::onAttr(int32_t attr, int32_t on) {
    if (attr >= 0 && attr < LayoutMemory::kAttrCodes)
        layout_.attrs[static_cast<size_t>(attr)] = on ? 2 : 1;
    if (render_)
        html_.onAttr(attr, on);
}

void ParagraphWriter::onPitch(int32_t value) {
    layout_.hasPitch = true;
    layout_.pitch = value;
    if (render_)
        html_.onPitch(value);
}

void ParagraphWriter::onAlign(int32_t align) {
    layout_.hasAlign = true;
    layout_.align = align;
    if (render_)
        html_.onAlign(align);
}

void ParagraphWriter::onIndents(int32_t left, int32_t right, int32_t first) {
    layout_.hasIndents = true;
    layout_.indents[0] = left;
    layout_.indents[1] = right;
    layout_.indents[2] = first;
    if (render_)
        html_.onIndents(left, right, first);
}

void ParagraphWriter::onTabsBegin() {
    pendingTabs_.clear();
    if (render_)
        html_.onTabsBegin();
}

void ParagraphWriter::onTab(const SoTabStop &stop) {
    // The limit bounds the remembered list only; html_ gets each stop while rendering.
    if (pendingTabs_.size() < LayoutMemory::kMaxTabs)
        pendingTabs_.push_back(stop);
    if (render_)
        html_.onTab(stop);
}

void ParagraphWriter::onTabsEnd() {
    layout_.hasTabs = true;
    layout_.tabs = pendingTabs_;
    if (render_)
        html_.onTabsEnd();
}

// All four values are stored as passed, whatever the parameter names suggest, so that replay can
// repeat the call exactly. The height estimate uses only the second.
void ParagraphWriter::onSpacing(int32_t three, int32_t spacing, int32_t zero1, int32_t zero2) {
    layout_.hasSpacing = true;
    layout_.spacing[0] = three;
    layout_.spacing[1] = spacing;
    layout_.spacing[2] = zero1;
    layout_.spacing[3] = zero2;
    if (render_)
        html_.onSpacing(three, spacing, zero1, zero2);
}

void ParagraphWriter::onBreak(int32_t kind, int32_t zero) {
    // Order matters: the break, then the flush, then finishParagraph, which can read only what has
    // reached out_.
    if (render_) {
        html_.onBreak(kind, zero);
        html_.flush(); // the paragraph's markup, out of the writer's buffer
    }
    if (kind == 1)
        finishParagraph();
}

void ParagraphWriter::closeLast() {
    // A second call does nothing, so end() reaches html_ at most once.
    if (closed_)
        return;
    closed_ = true;
    // Without this test, a document whose last paragraph was already finished would yield an extra
    // empty one.
    const bool any = items_ > 0 || dropped_ > 0;
    if (render_)
        html_.end(); // writes the open paragraph, if any; nothing else without begin()
    if (any)
        finishParagraph();
}

void ParagraphWriter::finishParagraph() {
    // Height: the columns the text fills over the width between the
    // indents, in lines of the spacing in force.
    const int32_t left = layout_.hasIndents ? layout_.indents[0] : dxhost::kLeftMargin;
    const int32_t right = layout_.hasIndents ? layout_.indents[1] : 0;
    const int width = std::max(1, dxconv::columnOf(dxhost::kRightEdge - right) - dxconv::columnOf(left));
    // Adding width - 1 rounds the division up: 61 columns over a width of 60 give 120 / 60 = 2,
    // while exactly 60 give 119 / 60 = 1.
    const int lines = std::max(1, (columns_ + width - 1) / width);
    int32_t spacing = layout_.hasSpacing ? layout_.spacing[1] : dxhost::kDefaultSpacing;
    // Keeps a zero, negative or very large spacing from producing a useless height: the result is
    // 1 to 4 times the default.
    spacing = std::clamp<int32_t>(spacing, 1, 4 * dxhost::kDefaultSpacing);

    done_.html = out_.str();
    // str() only copies, so without this reset the next paragraph would repeat this one's markup.
    out_.str(std::string());
    done_.text = std::move(text_);
    // A moved-from string may hold anything, so it is cleared before the next paragraph appends to
    // it.
    text_.clear();
    done_.heightTwips = lines * spacing;
    done_.pageBreak = pageBreak_;
    done_.dropped = dropped_;
    ready_ = true;
    items_ = 0;
    dropped_ = 0;
    columns_ = 0;
    pageBreak_ = false;
}

} // namespace dxview
