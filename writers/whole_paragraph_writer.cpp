#include "writers/whole_paragraph_writer.h"

#include "writers/code_table.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

void WholeParagraphWriter::on_char(int32_t ch) {
    uint8_t code;
    if (!code_page_code(ch, &code)) return;
    layout_before_content(false);
    if (spaces_after_break(&code, 1)) return;
    add({code == kSpaceCode ? Item::Space : Item::Char, code, chars_});
}

void WholeParagraphWriter::on_text(const uint8_t *codes, size_t n) {
    for (size_t i = 0; i < n; ++i) WholeParagraphWriter::on_char(codes[i]);
}

void WholeParagraphWriter::on_special(int32_t code, int32_t) {
    const Special s = special_for(code);
    const CharFormat tab = tab_format();
    if (s == Special::Tab || s == Special::NoBreakSpace || s == Special::PageBreak) {
        layout_before_content(s == Special::Tab);
        content_met(s == Special::PageBreak);
    }
    switch (s) {
        case Special::Tab: add({Item::Tab, 0, tab}); break;
        case Special::NoBreakSpace: add({Item::NoBreakSpace, 0, chars_}); break;
        case Special::PageBreak: add({Item::PageBreak, 0, chars_}); break;
        case Special::SoftWordEnd:
        case Special::Unknown: return;
    }
}

void WholeParagraphWriter::hand(size_t n) {
    for (; parts_ < splits_.size() && splits_[parts_].at < handed_ + n; ++parts_) {
        const size_t k = splits_[parts_].at - handed_;
        if (k == 0 && !started_) continue;  // nothing before it
        hand_part(k);
        paragraph_end();
        started_ = false;
        n -= k;
    }
    hand_part(n);
}

void WholeParagraphWriter::hand_part(size_t n) {
    if (!started_) {
        format_ = part_layout(splits_, parts_, layout());
        // The type its lines are spaced by (kTypeItems): the largest of the
        // part's characters, as far as they are held.
        const size_t end = parts_ < splits_.size()
                               ? std::min(items_.size(), splits_[parts_].at - handed_)
                               : items_.size();
        int32_t type = 0;
        for (size_t i = 0; i < end; ++i)
            if (LineFinder::counted(items_[i])) type = std::max(type, items_[i].format.halfPoints);
        paragraph_start(format_, type ? type : chars_.halfPoints);
        started_ = true;
        col_ = columns_of(format_).first;
        hasLastTab_ = false;
        otherPitch_ = false;
    }
    if (n == 0) return;
    spaced_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        switch (items_[i].kind) {
            case Item::Tab: {
                const size_t after = std::min(items_.size() - i - 1, kTabLookahead + 1);
                const TabPlace place = place_tab(format_, col_, items_.data() + i + 1, after);
                if (tab_breaks_line(format_, col_, place, items_.data() + i + 1, after)) {
                    spaced_[i] = kBreak;
                    col_ = columns_of(format_).left;  // the next line, from its start
                    hasLastTab_ = false;
                    otherPitch_ = false;
                    break;
                }
                switch (space_at_tab(format_, col_, place, hasLastTab_ ? &lastTab_ : nullptr,
                                     otherPitch_)) {
                    case TabSpace::None: spaced_[i] = 0; break;
                    case TabSpace::Before: spaced_[i] = kSpaced; break;
                    case TabSpace::After: spaced_[i] = kSpacedAfter; break;
                }
                lastTab_ = place;
                hasLastTab_ = true;
                col_ = place.column;
                break;
            }
            case Item::PageBreak:
                // The text after it goes on at the left indent of the next page.
                col_ = columns_of(format_).left;
                hasLastTab_ = false;
                otherPitch_ = false;
                break;
            default:
                ++col_;
                otherPitch_ = otherPitch_ || other_pitch(items_[i].format);
                break;
        }
    }
    paragraph_items(items_.data(), n);
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    handed_ += n;
}

// The line begins with the first character or tab after the last character
// of the lines before it (the spaces, no-break spaces and page breaks
// between end those lines; within a word too long for its line, where the
// line cut it), or after a tab that ended them, unless that is no longer
// held (a paragraph handed on in pieces) or a split is there already (a
// second indent tab on the line).
void WholeParagraphWriter::split_line(uint64_t placed, const ParaFormat &before) {
    uint64_t onLine = counted_ - placed;  // the line's characters so far
    size_t i = items_.size();
    for (;;) {
        if (i == 0) return;
        if (LineFinder::counted(items_[--i]) && onLine-- == 0) break;
    }
    size_t at = i + 1;   // within a word where the line ends in one too long for it
    bool broke = false;  // a page break ended the lines before
    for (; at < items_.size() && items_[at].kind != Item::Char && items_[at].kind != Item::Tab;
         ++at)
        if (items_[at].kind == Item::PageBreak) broke = true;
    if (at < items_.size() && items_[at].kind == Item::Tab && !broke) {
        // The line begins at a tab (its place lay past the right indent):
        // the tab ended the line before, and goes as that line's end.
        items_[at] = {Item::Space, kSpaceCode, items_[at].format};
        ++at;
    }
    at += handed_;
    if (!splits_.empty() && splits_.back().at >= at) return;
    splits_.push_back({at, before});
}

void WholeParagraphWriter::paragraph_done() {
    hand(items_.size());
    paragraph_end();
    started_ = false;
    splits_.clear();
    parts_ = 0;
    handed_ = 0;
}

void WholeParagraphWriter::on_break(int32_t kind, int32_t) {
    // A paragraph end always makes a paragraph; the end of the document
    // only when text came after the last paragraph end.
    if (kind != 1 && !open_) return;
    paragraph_done();
    open_ = false;
    layout_paragraph_end();
}

// A ruler inside the paragraph: what came before it is a paragraph of its
// own, in the layout it came in; the rest follows under the new one.
void WholeParagraphWriter::end_piece() { paragraph_done(); }

void WholeParagraphWriter::end() {
    if (finished_) return;
    if (open_) WholeParagraphWriter::on_break(1, 0);
    finished_ = true;
    finish();
}

}  // namespace dxconv
