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
    type_met(chars_, 1);
    add({code == kSpaceCode ? Item::Space : Item::Char, code, chars_});
}

void WholeParagraphWriter::on_special(int32_t code, int32_t) {
    const Special s = special_for(code);
    const CharFormat tab = tab_format();
    if (s == Special::Tab || s == Special::NoBreakSpace || s == Special::PageBreak) {
        layout_before_content(s == Special::Tab);
        content_met(s == Special::PageBreak);
        type_met(s == Special::Tab ? tab : chars_, 1);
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
    if (!started_) {
        format_ = layout();
        paragraph_start(format_, piece_type());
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
}

void WholeParagraphWriter::on_break(int32_t kind, int32_t) {
    // A paragraph end always makes a paragraph; the end of the document
    // only when text came after the last paragraph end.
    if (kind != 1 && !open_) return;
    hand(items_.size());
    paragraph_end();
    started_ = false;
    open_ = false;
    layout_paragraph_end();
}

// A ruler inside the paragraph: what came before it is a paragraph of its
// own, in the layout it came in; the rest follows under the new one.
void WholeParagraphWriter::end_piece() {
    hand(items_.size());
    paragraph_end();
    started_ = false;
}

void WholeParagraphWriter::end() {
    if (finished_) return;
    if (open_) on_break(1, 0);
    finished_ = true;
    finish();
}

}  // namespace dxconv
