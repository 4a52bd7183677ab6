#include "writers/paragraph_feed.h"

#include "writers/code_table.h"

namespace dxconv {

using namespace dxhost;

void ParagraphFeed::on_char(int32_t ch) {
    uint8_t code;
    if (code_page_code(ch, &code)) on_text(&code, 1);
}

void ParagraphFeed::on_break(int32_t, int32_t) { layout_paragraph_end(); }

void ParagraphFeed::on_text(const uint8_t *codes, size_t n) {
    if (n) layout_before_content(false);
    if (const size_t dropped = spaces_after_break(codes, n)) {
        skip_items(codes, dropped);
        codes += dropped;
        n -= dropped;
    }
    // Held characters first, as many as the tab needs to see.
    while (!held_.empty() && n) {
        if (*codes) hold({*codes == 0x20 ? Item::Space : Item::Char, *codes, chars_});
        ++codes;
        --n;
    }
    if (n) put_text(codes, n, chars_);
}

void ParagraphFeed::on_special(int32_t code, int32_t) {
    const Special s = special_for(code);
    const CharFormat tab = tab_format();
    if (s == Special::Tab || s == Special::NoBreakSpace || s == Special::PageBreak) {
        layout_before_content(s == Special::Tab);
        content_met(s == Special::PageBreak);
    }
    switch (s) {
        case Special::Tab:
            release();
            held_.push_back({Item::Tab, 0, tab});
            break;
        case Special::NoBreakSpace:
            if (held_.empty())
                put_no_break_space(chars_);
            else
                hold({Item::NoBreakSpace, 0, chars_});
            break;
        case Special::PageBreak:
            release();
            put_page_break(chars_);
            break;
        case Special::SoftWordEnd:  // nothing visible
        case Special::Unknown:      // a special this host gives no meaning
            break;
    }
}

void ParagraphFeed::settle() { release(); }

void ParagraphFeed::on_align(int32_t align) {
    release();
    FormattingWriter::on_align(align);
}

void ParagraphFeed::on_indents(int32_t left, int32_t right, int32_t first) {
    release();
    FormattingWriter::on_indents(left, right, first);
}

void ParagraphFeed::on_tabs_end() {
    release();
    FormattingWriter::on_tabs_end();
}

void ParagraphFeed::on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) {
    release();
    FormattingWriter::on_spacing(kind, spacing, before, after);
}

void ParagraphFeed::hold(Item it) {
    held_.push_back(it);
    if (++heldChars_ > kTabLookahead) release();  // longer than any stop can line up
}

void ParagraphFeed::release() {
    if (held_.empty()) return;
    // The tab, then what it held, in runs of one format.
    std::vector<Item> items;
    items.swap(held_);
    heldChars_ = 0;
    put_tab(items[0].format, items.data() + 1, items.size() - 1);
    uint8_t run[kTabLookahead + 1];
    size_t len = 0;
    const CharFormat *runFormat = nullptr;
    auto flushRun = [&]() {
        if (len) put_text(run, len, *runFormat);
        len = 0;
    };
    for (size_t i = 1; i < items.size(); ++i) {
        const Item &it = items[i];
        if (it.kind == Item::NoBreakSpace) {
            flushRun();
            put_no_break_space(it.format);
            continue;
        }
        if (len && !(it.format == *runFormat)) flushRun();
        runFormat = &it.format;
        run[len++] = it.code;
    }
    flushRun();
    items.clear();
    if (held_.empty()) held_.swap(items);  // keep the room for the next tab
}

}  // namespace dxconv
