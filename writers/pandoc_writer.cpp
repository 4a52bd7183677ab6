/*
 * Streams a document out as JSON text in the order its blocks arrive, building no tree, so each
 * bracket opened must be closed by a later call. The head goes first and once, then block_start,
 * block_content, block_line_break and block_end write a paragraph, while table and page_break
 * write whole blocks, and blocks_done closes the document. Characters gather in word_ until a
 * space, a format change or a line's end turns them into an element of the innermost open list.
 * Commas depend on firstBlock_ for blocks and on first_, indexed by nesting depth, for inlines.
 */
#include "writers/pandoc_writer.h"

#include "host/cp437.h"
#include "host/json.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

namespace {

constexpr const char *kNoAttr = "[\"\",[],[]]";

// The list must already be open in out: a last character of '[' means no pair has been written
// yet, so no comma is due. The key goes in unescaped, so it must need no JSON escaping; the value
// is escaped.
void attribute(std::string &out, const char *key, const std::string &value) {
    if (out.back() != '[') out += ',';
    out += "[\"";
    out += key;
    out += "\",";
    append_json_string(out, value);
    out += ']';
}

// The layout of a block as the attributes of its Div, or "" when it is the
// page's default.
std::string layout_attributes(const ParaFormat &f) {
    // An empty result tells block_start to write no Div. Once any part of the layout differs, all
    // four numbers are written, even those at their defaults.
    if (f == ParaFormat{}) return "";
    std::string out = "[\"\",[\"dx-layout\"],[";
    if (f.align == Align::Centre) attribute(out, "align", "centre");
    if (f.align == Align::Justify) attribute(out, "align", "justify");
    attribute(out, "left", std::to_string(f.left));
    attribute(out, "first", std::to_string(f.first));
    attribute(out, "right", std::to_string(f.right));
    attribute(out, "spacing", std::to_string(f.spacing));
    // Stops at 720 (left) and 1440 (right) become "720L 1440R".
    if (!f.tabs.empty()) {
        std::string tabs;
        for (const TabStop &t : f.tabs) {
            if (!tabs.empty()) tabs += ' ';
            tabs += std::to_string(t.position);
            tabs += t.kind == TabKind::Right ? 'R' : t.kind == TabKind::Decimal ? 'D' : 'L';
        }
        attribute(out, "tabs", tabs);
    }
    out += "]]";
    return out;
}

}  // namespace

PandocWriter::PandocWriter(std::ostream &out) : out_(out) {}

void PandocWriter::begin(const DocumentInfo &info) {
    info_ = info;
    head();
}

void PandocWriter::on_break(int32_t kind, int32_t flags) {
    // The base goes first, so whatever it writes for this break is in the buffer before a flush is
    // considered.
    BlockFeed::on_break(kind, flags);
    if (kind == 1) out_.maybe_flush();
}

void PandocWriter::head() {
    if (headWritten_) return;
    headWritten_ = true;
    std::string meta = "{\"pandoc-api-version\":";
    meta += kPandocApiVersion;
    meta += ",\"meta\":{";
    const auto entry = [&meta](const char *key, const std::string &value) {
        // An empty value leaves its key out altogether, and the test on '{' keeps the commas right
        // whichever entries are missing.
        if (value.empty()) return;
        if (meta.back() != '{') meta += ',';
        meta += '"';
        meta += key;
        meta += "\":{\"t\":\"MetaString\",\"c\":";
        append_json_string(meta, value);
        meta += '}';
    };
    entry("title", info_.baseName);
    entry("dx-format", info_.formatName);
    entry("dx-generation", info_.generation);
    meta += "},\"blocks\":[";
    out_.put(meta);
}

void PandocWriter::blocks_done() {
    // A document without blocks still gets its head here, so the output is a complete object with
    // an empty block list.
    head();
    out_.put("]}\n");
    out_.flush();
}

void PandocWriter::block_comma() {
    head();
    if (!firstBlock_) out_.put(',');
    firstBlock_ = false;
}

void PandocWriter::block_start(const ParaFormat &format) {
    block_comma();
    const std::string attrs = layout_attributes(format);
    // Kept until block_end, which must close the Div only if one was opened here.
    divOpen_ = !attrs.empty();
    if (divOpen_) {
        out_.put("{\"t\":\"Div\",\"c\":[");
        out_.put(attrs);
        out_.put(",[");
    }
    out_.put("{\"t\":\"Para\",\"c\":[");
    first_[0] = true;
    lineStart_ = true;
    spaces_ = false;
}

void PandocWriter::block_content(const Item *items, size_t n) { inline_items(items, n); }

void PandocWriter::block_line_break() {
    flush_word();
    // The wrappers close first so that the LineBreak lands in the paragraph's own list; the next
    // character opens those it needs again. A space still waiting is dropped, so lines carry no
    // trailing Space.
    close_all();
    inline_element("{\"t\":\"LineBreak\"}");
    lineStart_ = true;
    spaces_ = false;
}

void PandocWriter::block_end() {
    flush_word();
    close_all();
    out_.put("]}");
    if (divOpen_) out_.put("]]}");
    divOpen_ = false;
}

void PandocWriter::page_break() {
    block_comma();
    // One block_comma serves all three blocks, as the commas between them are in the literal. The
    // text is escaped twice, for C++ and for JSON: four backslashes before newpage leave two in
    // the output, which a JSON reader takes as one.
    out_.put(
        "{\"t\":\"RawBlock\",\"c\":[\"openxml\",\"<w:p><w:r><w:br "
        "w:type=\\\"page\\\"/></w:r></w:p>\"]},"
        "{\"t\":\"RawBlock\",\"c\":[\"latex\",\"\\\\newpage\"]},"
        "{\"t\":\"RawBlock\",\"c\":[\"html\",\"<div style=\\\"page-break-after: "
        "always\\\"></div>\"]}");
}

void PandocWriter::inline_element(const char *json) {
    const int level = nesting_.depth();
    if (!first_[level]) out_.put(',');
    first_[level] = false;
    out_.put(json);
}

void PandocWriter::inline_items(const Item *items, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Item &it = items[i];
        switch (it.kind) {
            case Item::Char:
                if (it.code != 0) word_char(it.code, it.format);
                break;
            case Item::Space:
            case Item::Tab:  // a tab in running text is a word space
                flush_word();
                // A flag, not a count: a run of spaces and tabs gives one Space, and none at the
                // start of a line.
                spaces_ = !lineStart_;
                break;
            // Joins the word being gathered, so it neither splits a Str nor is dropped at a line's
            // start.
            case Item::NoBreakSpace: word_char(0xFF, it.format); break;  // 0xFF: the no-break space
            case Item::PageBreak: break;  // BlockFeed hands page breaks on as blocks
        }
    }
}

void PandocWriter::word_char(uint8_t code, const CharFormat &f) {
    const bool change = !nesting_.open_as(f);
    if (change) {
        // Wrappers close after the word they end and open before the word
        // they begin, with the space between them outside.
        flush_word();
        close_unwanted(f);
    }
    // Written after the old wrappers close and before new ones open: plain "a", a space and bold
    // "b" give Str a, Space, Strong[Str b].
    if (spaces_) {
        flush_word();
        inline_element("{\"t\":\"Space\"}");
        spaces_ = false;
    }
    if (change) open_wanted(f);
    word_ += Cp437::instance().utf8(code);
    lineStart_ = false;
}

// Must run before the nesting changes, since the Str goes into whichever list is innermost at that
// moment.
void PandocWriter::flush_word() {
    if (word_.empty()) return;
    std::string json = "{\"t\":\"Str\",\"c\":";
    append_json_string(json, word_);
    json += '}';
    inline_element(json.c_str());
    word_.clear();
}

void PandocWriter::close_unwanted(const CharFormat &f) {
    nesting_.close_unwanted(f, [this](Attr) { out_.put("]}"); });
}

void PandocWriter::open_wanted(const CharFormat &f) {
    // Indexed by Attr, so the order must match that enum's values.
    static constexpr const char *kOpen[] = {"{\"t\":\"Strong\",\"c\":[", "{\"t\":\"Emph\",\"c\":[",
                                            "{\"t\":\"Underline\",\"c\":[",
                                            "{\"t\":\"Strikeout\",\"c\":["};
    nesting_.open_wanted(f, [this](Attr a) {
        inline_element(kOpen[a]);
        // The depth still counts only the enclosing list here, hence the + 1; first_ has one entry
        // more than there are attributes to hold the deepest list.
        first_[nesting_.depth() + 1] = true;  // the wrapper's own list starts empty
    });
}

void PandocWriter::close_all() {
    flush_word();
    nesting_.close_all([this](Attr) { out_.put("]}"); });
}

void PandocWriter::cell(const TableCell &c) {
    out_.put("[");
    out_.put(kNoAttr);
    out_.put(",{\"t\":\"AlignDefault\"},1,1,[");
    // A cell with nothing visible keeps an empty block list instead of a Plain without content.
    if (std::any_of(c.items.begin(), c.items.end(), visible)) {
        out_.put("{\"t\":\"Plain\",\"c\":[");
        // Cells don't pass through block_start, so the inline state left by the previous block or
        // cell is reset here.
        first_[0] = true;
        lineStart_ = true;
        spaces_ = false;
        inline_items(c.items.data(), c.items.size());
        close_all();
        out_.put("]}");
    }
    out_.put("]]");
}

void PandocWriter::table(const Table &t) {
    block_comma();
    const auto row = [&](const TableRow &r) {
        out_.put("[");
        out_.put(kNoAttr);
        out_.put(",[");
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (c) out_.put(',');
            // Every row gets exactly one cell per column: a short row is filled up with empty
            // cells, and cells beyond the last column are left out.
            cell(c < r.cells.size() ? r.cells[c] : TableCell{});
        }
        out_.put("]]");
    };
    out_.put("{\"t\":\"Table\",\"c\":[");
    out_.put(kNoAttr);
    out_.put(",[null,[]],[");
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (c) out_.put(',');
        out_.put(t.columns[c] == ColumnAlign::Right
                     ? "[{\"t\":\"AlignRight\"},{\"t\":\"ColWidthDefault\"}]"
                     : "[{\"t\":\"AlignLeft\"},{\"t\":\"ColWidthDefault\"}]");
    }
    out_.put("],[");
    out_.put(kNoAttr);
    out_.put(",[");
    // Needs at least one row. A table of a single row is all head, and its body is written with no
    // rows.
    row(t.rows.front());
    out_.put("]],[[");
    out_.put(kNoAttr);
    // The 0 is the number of row-header columns, and the empty list after it the body's own head
    // rows.
    out_.put(",0,[],[");
    for (size_t r = 1; r < t.rows.size(); ++r) {
        if (r > 1) out_.put(',');
        row(t.rows[r]);
    }
    out_.put("]]],[");
    out_.put(kNoAttr);
    out_.put(",[]]]}");
}

}  // namespace dxconv
