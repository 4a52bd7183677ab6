/*
 * Gathers each paragraph's text and its composed lines side by side, then hands both to the sink.
 * The put_ methods record each piece of content as an item and pass it on to the base
 * LineComposer, which reports finished lines back through line() and page_break(). Both sides
 * share the item numbers, which tie a byte of the text to a column of a line. A break or the end
 * of the document completes the paragraph; once the sink refuses more, later content is ignored.
 */
#include "paragraph_lines.h"

#include "host/cp437.h"
#include "host/meaning.h"

#include <algorithm>

namespace dxgrep {

using dxconv::CharFormat;
using dxconv::LineCell;

// With itemStart {0, 1, 1, 3}, byte 1 gives item 2, the later of the two that start there, and
// byte 3, the end of the text, gives item 2 as well. There must be at least one item before the
// closing entry.
uint32_t Paragraph::item_at(size_t at) const {
    // The last item that starts at or before `at` (empty items share a
    // start with the one after them).
    auto it = std::upper_bound(itemStart.begin(), itemStart.end() - 1, static_cast<uint32_t>(at));
    return static_cast<uint32_t>(it - itemStart.begin()) - 1;
}

size_t Paragraph::line_from(uint32_t item) const {
    // Lines without items (empty ones) are passed over; the others are in
    // the order of their items.
    size_t lo = 0, hi = lines.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        size_t probe = mid;
        while (probe < hi && !lines[probe].has_items()) ++probe;
        if (probe == hi) {
            hi = mid;
        } else if (lines[probe].lastItem >= item) {
            hi = mid;
        } else {
            lo = probe + 1;
        }
    }
    while (lo < lines.size() && !lines[lo].has_items()) ++lo;
    return lo < lines.size() ? lo : lines.size() - 1;
}

std::string Paragraph::line_text(const PageLine &l) const {
    std::string s;
    s.reserve(l.columns);
    for (uint32_t c = 0; c < l.columns; ++c) {
        const Cell &cell = cells[l.firstCell + c];
        if (cell.len)
            s.append(cell.bytes, cell.len);
        else
            s.push_back(' ');
    }
    return s;
}

// The widths must follow the same rule as line_text(), where an empty column is one space: columns
// of 1 byte, 2 bytes and none give 0, 1, 3, 4.
std::vector<uint32_t> Paragraph::column_starts(const PageLine &l) const {
    std::vector<uint32_t> starts;
    starts.reserve(l.columns + 1);
    uint32_t at = 0;
    for (uint32_t c = 0; c < l.columns; ++c) {
        starts.push_back(at);
        const Cell &cell = cells[l.firstCell + c];
        at += cell.len ? cell.len : 1;
    }
    starts.push_back(at);
    return starts;
}

// LineSink is the first base, so it is already constructed when the composer is given a reference
// to it. The table spares put_text() a lookup for each character; three bytes are enough for any
// code page 437 character in UTF-8.
ParagraphLines::ParagraphLines(ParagraphSink &sink)
    : dxconv::LineComposer(static_cast<dxconv::LineSink &>(*this)), sink_(sink) {
    const dxhost::Cp437 &cp = dxhost::Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const std::string &u = cp.utf8(static_cast<uint8_t>(c));
        Utf8 &e = utf8_[c];
        e.len = static_cast<uint8_t>(std::min(u.size(), sizeof e.bytes));
        std::copy(u.data(), u.data() + e.len, e.bytes);
    }
}

// This resets the numbering, so start_at() has to be called afterwards or its values are lost.
void ParagraphLines::begin(const dxhost::DocumentInfo &info) {
    dxconv::LineComposer::begin(info);
    para_ = Paragraph{};
    para_.number = 1;
    stopped_ = false;
    page_ = 1;
    line_ = 0;
}

// One call makes one item, so calls must keep step with the composer's own item count, or matches
// would be shown at the wrong columns.
void ParagraphLines::add_item(const char *bytes, size_t n) {
    para_.itemStart.push_back(static_cast<uint32_t>(para_.text.size()));
    para_.text.append(bytes, n);
}

void ParagraphLines::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    if (stopped_) return;
    // Each code is an item of its own, whatever its length in UTF-8: codes 0x41 and 0x82 ("A" and
    // "é") start at bytes 0 and 1 and fill three bytes.
    for (size_t i = 0; i < n; ++i) add_item(utf8_[codes[i]].bytes, utf8_[codes[i]].len);
    dxconv::LineComposer::put_text(codes, n, f);
}

void ParagraphLines::put_no_break_space(const CharFormat &f) {
    if (stopped_) return;
    add_item("\u00A0", 2);
    dxconv::LineComposer::put_no_break_space(f);
}

void ParagraphLines::put_tab(const CharFormat &f, const dxconv::Item *after, size_t n) {
    if (stopped_) return;
    add_item("\t", 1);
    dxconv::LineComposer::put_tab(f, after, n);
}

// Only the text gets the form feed here; the page number changes when the composer calls
// page_break().
void ParagraphLines::put_page_break(const CharFormat &f) {
    if (stopped_) return;
    add_item("\f", 1);
    dxconv::LineComposer::put_page_break(f);
}

void ParagraphLines::line(const dxconv::ComposedLine &line) {
    PageLine l;
    l.page = page_;
    l.line = ++line_;
    l.firstCell = static_cast<uint32_t>(para_.cells.size());
    l.columns = static_cast<uint32_t>(line.columns);
    for (size_t c = 0; c < line.columns; ++c) {
        const LineCell &from = line.cells[c];
        Cell cell;
        std::copy(from.bytes, from.bytes + 3, cell.bytes);
        cell.len = from.len;
        cell.item = from.item;
        para_.cells.push_back(cell);
        if (from.item == LineCell::kNoItem) continue;
        // min() works because firstItem starts at kNoItem, which has to be larger than any real
        // item number.
        l.firstItem = std::min(l.firstItem, from.item);
        l.lastItem = std::max(l.lastItem, from.item);
    }
    para_.lines.push_back(l);
    // Wider spacing: the blank lines --layout writes after the line.
    const int lines = (line.spacing + dxhost::kDefaultSpacing / 2) / dxhost::kDefaultSpacing;
    if (lines > 1) line_ += static_cast<uint32_t>(lines - 1);
}

void ParagraphLines::page_break() {
    ++page_;
    line_ = 0;
}

// The sink sees para_ only during the call, since its contents are cleared right after, so it must
// copy what it wants to keep. Without any line set, the sink is not called and the number stays
// the same.
void ParagraphLines::finish_paragraph() {
    if (!para_.lines.empty() && !stopped_) {
        para_.itemStart.push_back(static_cast<uint32_t>(para_.text.size()));
        if (!sink_.paragraph(para_)) stopped_ = true;
    }
    const uint64_t next = para_.number + (para_.lines.empty() ? 0 : 1);
    para_.text.clear();
    para_.itemStart.clear();
    para_.cells.clear();
    para_.lines.clear();
    para_.number = next;
}

// The composer goes first, so that any lines it still sets are in para_ before the paragraph is
// handed over.
void ParagraphLines::on_break(int32_t kind, int32_t flags) {
    if (stopped_) return;
    dxconv::LineComposer::on_break(kind, flags);
    finish_paragraph();
}

// This delivers a last paragraph that no break has closed. After a stop, finish_paragraph() only
// clears up.
void ParagraphLines::end() {
    if (!stopped_) dxconv::LineComposer::end();
    finish_paragraph();
}

}  // namespace dxgrep
