#include "writers/markdown_writer.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

namespace {

// ASCII characters that can start or end markup anywhere on a line.
bool markup_char(uint8_t c) {
    switch (c) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '<':
        case '>':
        case '#':
        case '|':
        case '~':
        case '&':
        case '!': return true;
        default: return false;
    }
}

// Characters that start a block (a list item, a heading's underline) only
// at the start of a line.
bool line_start_char(uint8_t c) { return c == '-' || c == '+' || c == '='; }

}  // namespace

MarkdownWriter::MarkdownWriter(std::ostream &out, MarkdownFlavour flavour)
    : out_(out), flavour_(flavour) {}

void MarkdownWriter::on_break(int32_t kind, int32_t flags) {
    BlockFeed::on_break(kind, flags);
    if (kind == 1) out_.maybe_flush();
}

void MarkdownWriter::separate() {
    if (wrote_) out_.put('\n');
    wrote_ = true;
}

void MarkdownWriter::block_start(const ParaFormat &) {
    separate();
    lineStart_ = true;
    digitsOnly_ = false;
    spaces_ = 0;
}

void MarkdownWriter::block_content(const Item *items, size_t n) { inline_items(items, n); }

void MarkdownWriter::block_line_break() {
    close_all();
    out_.put("\\\n");
    lineStart_ = true;
    digitsOnly_ = false;
    spaces_ = 0;
}

void MarkdownWriter::block_end() {
    close_all();
    out_.put('\n');
    spaces_ = 0;
}

void MarkdownWriter::page_break() {
    separate();
    out_.put("***\n");
}

void MarkdownWriter::blocks_done() { out_.flush(); }

void MarkdownWriter::inline_items(const Item *items, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const Item &it = items[i];
        switch (it.kind) {
            case Item::Char:
                if (it.code != 0) visible_char(it.code, it.format);
                break;
            case Item::Space:
            case Item::Tab: ++spaces_; break;  // a tab in running text is a word space
            case Item::NoBreakSpace:
                visible_char(0xFF, it.format);
                break;                    // 0xFF: the no-break space
            case Item::PageBreak: break;  // BlockFeed hands page breaks on as blocks
        }
    }
}

void MarkdownWriter::visible_char(uint8_t code, const CharFormat &f) {
    // Markers close straight after the text they end and open straight
    // before the text they begin, the spaces between them, so that each
    // stands against a character as emphasis must.
    close_unwanted(f);
    if (!lineStart_) out_.put(std::string(spaces_, ' '));  // no leading spaces: they would indent
    spaces_ = 0;
    open_wanted(f);
    if (code >= 0x20 && code < 0x7F) {  // ASCII; the codes below are glyphs
        ascii_char(static_cast<char>(code));
    } else {
        out_.put(Cp437::instance().utf8(code));
        digitsOnly_ = false;
    }
    lineStart_ = false;
}

void MarkdownWriter::ascii_char(char c) {
    if (html_) {
        if (c == '&')
            out_.put("&amp;");
        else if (c == '<')
            out_.put("&lt;");
        else if (c == '>')
            out_.put("&gt;");
        else
            out_.put(c);
        return;
    }
    const uint8_t code = static_cast<uint8_t>(c);
    const bool digit = c >= '0' && c <= '9';
    const bool listEnd = digitsOnly_ && (c == '.' || c == ')');
    if (markup_char(code) || listEnd || (lineStart_ && line_start_char(code))) out_.put('\\');
    out_.put(c);
    digitsOnly_ = digit && (lineStart_ || digitsOnly_);
}

void MarkdownWriter::close_unwanted(const CharFormat &f) {
    nesting_.close_unwanted(f, [this](Attr a) { marker(a, true); });
}

void MarkdownWriter::open_wanted(const CharFormat &f) {
    nesting_.open_wanted(f, [this](Attr a) { marker(a, false); });
}

void MarkdownWriter::close_all() {
    nesting_.close_all([this](Attr a) { marker(a, true); });
}

// The start or end of an attribute: Markdown's own marks, HTML's tags
// inside an HTML table, and HTML's for what plain CommonMark has no mark for.
void MarkdownWriter::marker(Attr a, bool end) {
    static constexpr const char *kMarkdown[] = {"**", "*", "<u>", "~~"};
    static constexpr const char *kHtml[] = {"<strong>", "<em>", "<u>", "<s>"};
    const bool html = html_ || a == AttrNesting::Underline ||
                      (a == AttrNesting::Strike && flavour_ == MarkdownFlavour::CommonMark);
    const char *mark = html ? kHtml[a] : kMarkdown[a];
    if (end && html) {
        out_.put("</");
        out_.put(mark + 1);
    } else {
        out_.put(mark);
    }
}

void MarkdownWriter::cell(const TableCell &c) {
    lineStart_ = true;  // leading spaces of a cell are dropped
    digitsOnly_ = false;
    spaces_ = 0;
    inline_items(c.items.data(), c.items.size());
    close_all();
    spaces_ = 0;
}

void MarkdownWriter::table(const Table &t) {
    separate();
    if (flavour_ == MarkdownFlavour::Gfm)
        pipe_table(t);
    else
        html_table(t);
}

void MarkdownWriter::pipe_table(const Table &t) {
    const size_t columns = t.columns.size();
    const auto row = [&](const TableRow &r) {
        out_.put('|');
        for (size_t c = 0; c < columns; ++c) {
            out_.put(' ');
            if (c < r.cells.size()) cell(r.cells[c]);
            out_.put(" |");
        }
        out_.put('\n');
    };
    row(t.rows.front());
    out_.put('|');
    for (ColumnAlign a : t.columns) out_.put(a == ColumnAlign::Right ? " --: |" : " :-- |");
    out_.put('\n');
    for (size_t r = 1; r < t.rows.size(); ++r) row(t.rows[r]);
}

void MarkdownWriter::html_table(const Table &t) {
    html_ = true;
    const auto row = [&](const TableRow &r, const char *tag) {
        out_.put("<tr>");
        for (size_t c = 0; c < t.columns.size(); ++c) {
            out_.put('<');
            out_.put(tag);
            out_.put(t.columns[c] == ColumnAlign::Right ? " style=\"text-align:right\">"
                                                        : " style=\"text-align:left\">");
            if (c < r.cells.size()) cell(r.cells[c]);
            out_.put("</");
            out_.put(tag);
            out_.put('>');
        }
        out_.put("</tr>\n");
    };
    out_.put("<table>\n<thead>\n");
    row(t.rows.front(), "th");
    out_.put("</thead>\n<tbody>\n");
    for (size_t r = 1; r < t.rows.size(); ++r) row(t.rows[r], "td");
    out_.put("</tbody>\n</table>\n");
    html_ = false;
}

}  // namespace dxconv
