/*
 * Passes paragraph content to the writer's put_ methods in document order, holding back only a tab
 * and what follows it. While heldLen_ is 0, text goes straight through; a tab takes slot 0 of
 * held_ and later characters line up behind it. The next tab, a page break, a layout change,
 * settle() or a full buffer releases them: put_tab first sees the held items, then the same items
 * are written as runs.
 */
#include "writers/paragraph_feed.h"

#include "writers/code_table.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace dxconv {

using namespace dxhost;

namespace {

// Whether two items came in the same character format: one comparison of
// its bytes, as the runs after a tab ask it of every character.
bool same_format(const CharFormat &a, const CharFormat &b) {
    // Comparing bytes is exact only without padding; a field that brought some in would stop the
    // build here.
    static_assert(std::has_unique_object_representations_v<CharFormat>);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// A character without a code in the code page is dropped. The qualified call stays in this class
// even if a writer overrides on_text.
void ParagraphFeed::on_char(int32_t ch) {
    uint8_t code;
    if (code_page_code(ch, &code)) ParagraphFeed::on_text(&code, 1);
}

// Releases nothing, so a writer has to call settle() before this, or held text would run into the
// next paragraph.
void ParagraphFeed::on_break(int32_t, int32_t) { layout_paragraph_end(); }

void ParagraphFeed::on_text(const uint8_t *codes, size_t n) {
    if (n) layout_before_content(false);
    if (const size_t dropped = spaces_after_break(codes, n)) {
        // Dropped spaces are still reported, so that a writer's item numbers stay in step with the
        // document.
        skip_items(codes, dropped);
        codes += dropped;
        n -= dropped;
    }
    // Held characters first, as many as the tab needs to see.
    if (heldLen_ && n) {
        size_t len = heldLen_;
        const Item &last = held_[len - 1];
        // Slot 0 is the tab, whose format goes to put_tab separately, so only items from slot 1 on
        // can make the text mixed.
        if (len > 1 && (last.kind == Item::NoBreakSpace || !same_format(last.format, chars_)))
            heldMixed_ = true;
        const CharFormat f = chars_;
        // At least 1, since a buffer that fills is released at once.
        const size_t room = std::min(n, kHeldMax - len);
        if (!std::memchr(codes, 0, room)) {
            // The usual run, without code 0: every code is held.
            std::memcpy(heldCodes_ + len, codes, room);
            for (size_t k = 0; k < room; ++k) {
                const uint8_t c = codes[k];
                held_[len + k] = {c == kSpaceCode ? Item::Space : Item::Char, c, f};
            }
            len += room;
            codes += room;
            n -= room;
        } else {
            Item *item = held_ + len;
            uint8_t *code = heldCodes_ + len;
            const Item *const full = held_ + kHeldMax;
            const uint8_t *const end = codes + n;
            for (; codes < end && item < full; ++codes) {
                const uint8_t c = *codes;
                if (!c) continue;  // code 0 writes nothing
                *code++ = c;
                *item++ = {c == kSpaceCode ? Item::Space : Item::Char, c, f};
            }
            n = static_cast<size_t>(end - codes);
            len = static_cast<size_t>(item - held_);
        }
        heldLen_ = len;
        // The rest of the run then goes straight on below: of kTabLookahead + 4 nonzero codes
        // after a bare tab, kTabLookahead + 1 are held and 3 passed directly.
        if (len == kHeldMax) release();  // longer than any stop can line up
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
            // An earlier tab goes out first, so that the new one lands in slot 0.
            release();
            hold({Item::Tab, 0, tab}, 0);
            break;
        case Special::NoBreakSpace:
            if (!heldLen_)
                put_no_break_space(chars_);
            else {
                // Set before hold(), which may release at once and reads the flag; put_text must
                // not get this item's code 0 in place of the space.
                heldMixed_ = true;
                hold({Item::NoBreakSpace, 0, chars_}, 0);
            }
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

void ParagraphFeed::hold(Item it, uint8_t code) {
    held_[heldLen_] = it;
    heldCodes_[heldLen_++] = code;
    if (heldLen_ == kHeldMax) release();  // longer than any stop can line up
}

void ParagraphFeed::release() {
    if (!heldLen_) return;
    // The tab, then what it held, in runs of one format.
    const size_t len = heldLen_;
    const bool mixed = heldMixed_;
    // The state is cleared before the writer is called, but the items are still read from held_,
    // so a put_ method must not feed content back in.
    heldLen_ = 0;
    heldMixed_ = false;
    // Nothing after the tab gives a count of 0.
    put_tab(held_[0].format, held_ + 1, len - 1);
    if (!mixed) {
        if (len > 1) put_text(heldCodes_ + 1, len - 1, held_[1].format);
        return;
    }
    // Plain "ab", bold "c", a no-break space and bold "d" become put_text of 2, put_text of 1,
    // put_no_break_space and put_text of 1.
    for (size_t i = 1; i < len;) {
        const Item &it = held_[i];
        if (it.kind == Item::NoBreakSpace) {
            put_no_break_space(it.format);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < len && held_[j].kind != Item::NoBreakSpace &&
               same_format(held_[j].format, it.format))
            ++j;
        put_text(heldCodes_ + i, j - i, it.format);
        i = j;
    }
}

}  // namespace dxconv
