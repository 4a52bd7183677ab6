// A paragraph's content for the writers that lay it out (layout text, PDF, HTML,
// RTF): text, no-break spaces, tabs and page breaks in document order, each
// in the character format it came in.  Content passes straight on, in runs
// as the document hands it over, except after a tab: where a right or
// decimal stop puts the text depends on that text, so what follows a tab is
// held until the next tab, page break or paragraph end, or until it is
// longer than any stop could take (kTabLookahead characters).  So a writer
// holds a bounded amount whatever the paragraph's length.
#pragma once

#include "writers/format_state.h"

#include <cstddef>

namespace dxconv {

class ParagraphFeed : public FormattingWriter {
  public:
    void on_char(int32_t ch) override;
    void on_text(const uint8_t *codes, size_t n) override;
    void on_special(int32_t code, int32_t count) override;
    // The paragraph's layout ends with it (a writer calls this last).
    void on_break(int32_t kind, int32_t flags) override;
    // A change of the paragraph's layout applies to what comes after it:
    // what is held goes on first, under the layout it came in.
    void on_align(int32_t align) override;
    void on_indents(int32_t left, int32_t right, int32_t first) override;
    void on_tabs_end() override;
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;

  protected:
    // Hands on what is held.  A writer calls it at a paragraph end and at
    // the end of the document, before it closes the paragraph.
    void settle();

    // The content, in document order.  Codes in a run may include 0x20
    // (a space) and 0 (nothing).
    virtual void put_text(const uint8_t *codes, size_t n, const CharFormat &f) = 0;
    virtual void put_no_break_space(const CharFormat &f) = 0;
    // `after` is what follows the tab: up to the next tab, page break or
    // paragraph end, or its first kTabLookahead characters.
    virtual void put_tab(const CharFormat &f, const Item *after, size_t n) = 0;
    virtual void put_page_break(const CharFormat &f) = 0;
    // Codes of the paragraph that are not written (the spaces right after a
    // page break): a writer that numbers the paragraph's items counts them.
    virtual void skip_items(const uint8_t *, size_t) {}

  private:
    void hold(Item it, uint8_t code);
    void release();

    // A tab, then what follows it: at most kTabLookahead + 1 characters,
    // one more than any stop can line up, and the held items are handed on.
    // Beside each item its code (0 for a no-break space), so that the runs
    // between them go on without being gathered again.
    static constexpr size_t kHeldMax = kTabLookahead + 2;
    Item held_[kHeldMax];
    uint8_t heldCodes_[kHeldMax];
    size_t heldLen_ = 0;
    // Whether what the tab holds is more than one run: a no-break space,
    // or characters of another format than those before them.
    bool heldMixed_ = false;
};

}  // namespace dxconv
