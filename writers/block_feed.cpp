/*
 * Gathers paragraphs into blocks of lines and into tables, and reports them in document order
 * through hooks such as block_start, block_content and table. A paragraph's items are buffered
 * until its end, when it becomes a table row, a line or the end of the open block; one that grows
 * too long is passed on as it arrives. Rows wait in a pending table, which must be flushed before
 * later lines go out. Call paragraph_start, then paragraph_items as often as needed, then
 * paragraph_end, and finish once after the last paragraph.
 */
#include "writers/block_feed.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

// Tabs, page breaks and characters of code 0 do not count as visible, so a paragraph made of these
// alone is not output as text.
bool visible(const Item &it) {
    return (it.kind == Item::Char && it.code != 0) || it.kind == Item::NoBreakSpace;
}

bool AttrNesting::has(const CharFormat &f, Attr a) {
    switch (a) {
        case Bold: return f.bold;
        case Italic: return f.italic;
        case Underline: return f.underline;
        case Strike: return f.strike;
        case kAttrs: break;
    }
    return false;
}

// Only the first depth_ entries of the stack are in use; what lies above them is left over and
// must not be searched.
bool AttrNesting::is_open(Attr a) const {
    return std::find(stack_, stack_ + depth_, a) != stack_ + depth_;
}

// Compares sets, not order: with Italic then Bold open, a format wanting both matches. Equal
// counts alone are not enough, since Bold open and Italic wanted are one each, so every open
// attribute is checked too. This relies on no attribute being on the stack twice.
bool AttrNesting::open_as(const CharFormat &f) const {
    int wanted = 0;
    for (int i = 0; i < kAttrs; ++i)
        if (has(f, static_cast<Attr>(i))) ++wanted;
    if (wanted != depth_) return false;
    for (int d = 0; d < depth_; ++d)
        if (!has(f, stack_[d])) return false;
    return true;
}

namespace {

bool any_visible(const Item *items, size_t n) { return std::any_of(items, items + n, visible); }

bool cell_empty(const TableCell &c) { return !any_visible(c.items.data(), c.items.size()); }

// The alignment of each column of a row, from the stop each tab goes to.
std::vector<ColumnAlign> column_aligns(const ParaFormat &format, const Item *items, size_t n) {
    // The first cell has no tab before it and so is left-aligned. Each tab adds one entry, which
    // gives as many entries as split_cells makes cells.
    std::vector<ColumnAlign> out{ColumnAlign::Left};
    int col = columns_of(format).first;
    for (size_t i = 0; i < n; ++i) {
        if (items[i].kind == Item::Tab) {
            const size_t after = std::min(n - i - 1, kTabLookahead);
            const TabPlace place = place_tab(format, col, items + i + 1, after);
            // A tab may land on no stop at all, so the pointer is tested first. Decimal stops are
            // treated as right-aligned.
            const bool right = place.stop && (place.stop->kind == TabKind::Right ||
                                              place.stop->kind == TabKind::Decimal);
            out.push_back(right ? ColumnAlign::Right : ColumnAlign::Left);
            col = place.column;
        } else if (items[i].kind != Item::PageBreak) {
            ++col;
        }
    }
    return out;
}

// Leaves out the columns that are empty on every row.
void drop_empty_columns(Table &t) {
    // Runs from the last column to the first, so that an erase does not shift the columns still to
    // be looked at.
    for (size_t c = t.columns.size(); c-- > 0;) {
        const bool empty = std::all_of(t.rows.begin(), t.rows.end(), [c](const TableRow &r) {
            return c >= r.cells.size() || cell_empty(r.cells[c]);
        });
        // The last remaining column is kept even when empty, so the table does not end up without
        // columns.
        if (!empty || t.columns.size() == 1) continue;
        t.columns.erase(t.columns.begin() + static_cast<std::ptrdiff_t>(c));
        for (TableRow &r : t.rows)
            if (c < r.cells.size()) r.cells.erase(r.cells.begin() + static_cast<std::ptrdiff_t>(c));
    }
}

}  // namespace

// Tabs separate cells and are not stored. There is always one cell more than tabs: two tabs in a
// row leave an empty cell between them, and no items at all give one empty cell.
std::vector<TableCell> split_cells(const Item *items, size_t n) {
    std::vector<TableCell> cells(1);
    for (size_t i = 0; i < n; ++i) {
        if (items[i].kind == Item::Tab)
            cells.emplace_back();
        else
            cells.back().items.push_back(items[i]);
    }
    return cells;
}

// Only the state of the paragraph is reset. The open block and the pending table carry over, so
// that neighbouring paragraphs can join them.
void BlockFeed::paragraph_start(const ParaFormat &format, int32_t) {
    format_ = format;
    para_.clear();
    streaming_ = false;
    inLine_ = false;
}

void BlockFeed::paragraph_items(const Item *items, size_t n) {
    if (streaming_) {
        content(items, n, format_);
        return;
    }
    para_.insert(para_.end(), items, items + n);
    if (para_.size() > kPieceItems) stream_on();
}

// A paragraph too long to be a table row goes on as a line as it comes.
void BlockFeed::stream_on() {
    // The pending rows come earlier in the document, so they must go out before this paragraph's
    // first piece.
    flush_table();
    content(para_.data(), para_.size(), format_);
    para_.clear();
    streaming_ = true;
}

void BlockFeed::paragraph_end() {
    // A streamed paragraph has already been output, and its buffer is empty, so it must not be
    // judged again here.
    if (!streaming_) {
        if (row_candidate()) {
            add_row();
        } else {
            // A paragraph that is no row ends the table, even when it is empty. One holding just a
            // page break still goes to content(), or the break would be lost.
            flush_table();
            if (any_visible(para_.data(), para_.size()) ||
                std::any_of(para_.begin(), para_.end(),
                            [](const Item &it) { return it.kind == Item::PageBreak; }))
                content(para_.data(), para_.size(), format_);
            else
                end_block();  // an empty paragraph ends the block
        }
    }
    para_.clear();
    inLine_ = false;
}

void BlockFeed::finish() {
    // The flush comes first because a single pending row is output as a line and may open a block,
    // which end_block() then closes.
    flush_table();
    end_block();
    blocks_done();
}

// A paragraph's items as a line, split at its page breaks.
void BlockFeed::content(const Item *items, size_t n, const ParaFormat &format) {
    size_t from = 0;
    // The extra step at i == n handles the part after the last page break. For two characters, a
    // break and one character, the parts are items 0 to 1 and item 3.
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && items[i].kind != Item::PageBreak) continue;
        const Item *seg = items + from;
        const size_t len = i - from;
        // Nothing visible means no new line, but a line already begun takes every later piece, so
        // a streamed paragraph keeps its tabs.
        if (inLine_ || any_visible(seg, len)) {
            if (!inLine_) begin_line(format);
            if (len) block_content(seg, len);
        }
        if (i < n) {  // the page break
            end_block();
            page_break();
            inLine_ = false;
        }
        from = i + 1;
    }
}

// Successive lines of equal format share a block, with a line break before each line but the
// first: three lines give two breaks. Another format closes the block and opens a new one.
void BlockFeed::begin_line(const ParaFormat &format) {
    if (blockOpen_ && !(blockFormat_ == format)) end_block();
    if (!blockOpen_) {
        blockFormat_ = format;
        block_start(format);
        blockOpen_ = true;
        blockHasLine_ = false;
    }
    if (blockHasLine_) block_line_break();
    blockHasLine_ = true;
    inLine_ = true;
}

// Does nothing when no block is open, so callers need not check, and each block_start gets one
// block_end.
void BlockFeed::end_block() {
    if (!blockOpen_) return;
    block_end();
    blockOpen_ = false;
    blockHasLine_ = false;
}

// A page break rules a row out because cells cannot be split across it.
bool BlockFeed::row_candidate() const {
    bool tab = false;
    for (const Item &it : para_) {
        if (it.kind == Item::PageBreak) return false;
        tab = tab || it.kind == Item::Tab;
    }
    return tab && any_visible(para_.data(), para_.size());
}

void BlockFeed::add_row() {
    std::vector<TableCell> cells = split_cells(para_.data(), para_.size());
    // Rows join only while format and cell count match the first row. A full table is flushed too,
    // and the row then starts a new one.
    if (!table_.rows.empty() &&
        (!(format_ == tableFormat_) || cells.size() != table_.rows.front().cells.size() ||
         table_.rows.size() == kMaxTableRows))
        flush_table();
    if (table_.rows.empty()) {
        // The block of lines before the table must be closed before the table is reported.
        end_block();
        tableFormat_ = format_;
        // The items are kept with their tabs, which the cells no longer have, in case this stays
        // the only row and is output as a line.
        firstRow_ = para_;
        table_.columns = column_aligns(format_, para_.data(), para_.size());
    }
    table_.rows.push_back({std::move(cells)});
}

void BlockFeed::flush_table() {
    if (table_.rows.empty()) return;
    if (table_.rows.size() == 1) {
        // One row is a line with tabs in it, a paragraph of its own.
        content(firstRow_.data(), firstRow_.size(), tableFormat_);
        // Without this the paragraph that caused the flush would run on in the same line.
        inLine_ = false;
    } else {
        drop_empty_columns(table_);
        table(table_);
    }
    table_.rows.clear();
    table_.columns.clear();
}

}  // namespace dxconv
