// The writer a viewer reads a document through: every call goes on to the
// line markup (line_markup.h), so that paragraphs show the lines of the
// printed page, and each finished paragraph is handed out on its own, with
// its plain text (for find).
//
// The writer also remembers the last layout call of every kind.  A
// checkpoint holds the module's state only; the HTML writer's idea of the
// layout in force comes from the calls it has seen.  A reading resumed from
// a checkpoint therefore first replays the remembered calls into a fresh
// writer, and then renders every paragraph as a straight pass would.
#pragma once

#include "host/writer.h"
#include "line_markup.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace dxview {

// The last layout call of each kind, replayable into any writer.
struct LayoutMemory {
    static constexpr int kAttrCodes = 16;  // attribute codes 0..15 are remembered
    static constexpr size_t kMaxTabs = 256;

    bool hasIndents = false;
    int32_t indents[3] = {0, 0, 0};  // left, right, first
    bool hasAlign = false;
    int32_t align = 0;
    bool hasTabs = false;
    std::vector<SoTabStop> tabs;
    bool hasSpacing = false;
    int32_t spacing[4] = {0, 0, 0, 0};
    bool hasPitch = false;
    int32_t pitch = 0;
    std::array<int8_t, kAttrCodes> attrs{};  // 0 never seen, 1 off, 2 on

    void replay(dxhost::Writer &w) const;
    size_t bytes() const { return sizeof(*this) + tabs.size() * sizeof(SoTabStop); }
};

// One finished paragraph.
struct Paragraph {
    std::string html;         // its lines' markup, <p class="lines">...</p>\n
    std::string text;         // its characters as UTF-8, a tab as '\t'
    int32_t heightTwips = 0;  // estimated height on the page
    bool pageBreak = false;   // holds a page break: the page ends after it
    uint64_t dropped = 0;     // characters beyond the per-paragraph bound, not shown
};

class ParagraphSplitter : public dxhost::Writer {
  public:
    // `maxItems`: the most characters, tabs and breaks of one paragraph
    // kept; the rest are counted in Paragraph::dropped.  Without `render`
    // only the layout, the heights and the page breaks are kept (the index
    // pass): no markup and no text.
    ParagraphSplitter(size_t maxItems, bool render);

    // Between paragraphs: renders from now on, or stops rendering (a
    // reading that passes over paragraphs it does not show).  The layout is
    // remembered either way and replayed into the HTML writer when
    // rendering begins again.
    void set_render(bool on);

    // Sets the remembered layout and replays it into the HTML writer.
    void restore(const LayoutMemory &m);
    const LayoutMemory &layout() const { return layout_; }

    // After a step: whether a paragraph is finished, and taking it.
    bool ready() const { return ready_; }
    Paragraph take();
    // After the document's end (or a failure): the paragraph still open,
    // when it holds anything, becomes ready, as the HTML writer's end()
    // writes it.
    void close_last();

    void on_text(const uint8_t *codes, size_t n) override;
    void on_char(int32_t ch) override;
    void on_special(int32_t code, int32_t count) override;
    void on_attr(int32_t attr, int32_t on) override;
    void on_pitch(int32_t value) override;
    void on_align(int32_t align) override;
    void on_indents(int32_t left, int32_t right, int32_t first) override;
    void on_tabs_begin() override;
    void on_tabs_end() override;
    void on_tab(const SoTabStop &stop) override;
    void on_break(int32_t kind, int32_t flags) override;
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;

  private:
    bool admit();
    void finish_paragraph();

    LineMarkup html_;
    LayoutMemory layout_;
    std::vector<SoTabStop> pendingTabs_;
    size_t maxItems_;
    bool render_;
    size_t items_ = 0;  // items of the open paragraph handed to the HTML writer
    uint64_t dropped_ = 0;
    int columns_ = 0;  // columns the open paragraph fills, tabs estimated
    bool pageBreak_ = false;
    std::string text_;
    bool ready_ = false;
    bool closed_ = false;
    Paragraph done_;
};

}  // namespace dxview
