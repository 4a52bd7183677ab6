#include "line_markup.h"

#include "host/cp437.h"
#include "writers/html_writer.h"
#include "writers/paper.h"
#include "writers/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dxview {

using dxconv::CharFormat;
using dxconv::LineCell;

namespace {

// A number with at most four decimals, without trailing zeros.
void put_decimal(std::string &out, int numerator, int denominator) {
    char buf[32];
    const long scaled = std::lround(10000.0 * numerator / denominator);
    char *p = std::to_chars(buf, buf + sizeof buf, scaled / 10000).ptr;
    long rest = scaled % 10000;
    if (rest) {
        *p++ = '.';
        for (long d = 1000; d && rest; d /= 10) {
            *p++ = static_cast<char>('0' + rest / d);
            rest %= d;
        }
    }
    out.append(buf, p);
}

}  // namespace

LineMarkup::LineMarkup() : LineComposer(static_cast<dxconv::LineSink &>(*this)) {
    const dxhost::Cp437 &cp = dxhost::Cp437::instance();
    for (int c = 1; c < 256; ++c)
        escaped_[c] = dxconv::html_escape(cp.utf8(static_cast<uint8_t>(c)));
    escaped_[0x20] = " ";
}

std::string LineMarkup::take() {
    std::string s = std::move(out_);
    out_.clear();
    return s;
}

int LineMarkup::units_per_column() const { return dxconv::PdfWriter::kUnitsPerColumn; }

int LineMarkup::advance(const CharFormat &f) const { return dxconv::PdfWriter::unit_advance(f); }

void LineMarkup::item(std::string_view text) {
    starts_.push_back(static_cast<uint32_t>(text_.size()));
    text_ += text;
}

// Each content item is kept before the composer sets it: a line it
// finishes refers to the items so far.
void LineMarkup::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    for (size_t i = 0; i < n; ++i) item(escaped_[codes[i]]);
    LineComposer::put_text(codes, n, f);
}

// The spaces right after a page break are not written (as the HTML writer
// leaves them out): items of no text, so that the items still count as the
// composer counts them.
void LineMarkup::skip_items(const uint8_t *codes, size_t n) {
    for (size_t i = 0; i < n; ++i) item("");
    LineComposer::skip_items(codes, n);
}

void LineMarkup::put_no_break_space(const CharFormat &f) {
    item("&nbsp;");
    LineComposer::put_no_break_space(f);
}

void LineMarkup::put_tab(const CharFormat &f, const dxconv::Item *after, size_t n) {
    item("\t");
    LineComposer::put_tab(f, after, n);
}

void LineMarkup::put_page_break(const CharFormat &f) {
    item("");
    LineComposer::put_page_break(f);
}

void LineMarkup::open_run(const CharFormat &f) {
    if (f.halfPoints != dxhost::kDefaultHalfPoints) {
        out_ += "<span style=\"font-size:";
        put_decimal(out_, f.halfPoints, 2);
        out_ += "pt\">";
    }
    if (f.bold) out_ += "<b>";
    if (f.italic) out_ += "<i>";
    if (f.underline) out_ += "<u>";
    if (f.strike) out_ += "<s>";
    run_ = f;
    inRun_ = true;
}

void LineMarkup::close_run() {
    if (!inRun_) return;
    if (run_.strike) out_ += "</s>";
    if (run_.underline) out_ += "</u>";
    if (run_.italic) out_ += "</i>";
    if (run_.bold) out_ += "</b>";
    if (run_.halfPoints != dxhost::kDefaultHalfPoints) out_ += "</span>";
    inRun_ = false;
}

// Room of `units` on the line, holding the items up to `to` (what the
// composer turned into room), with the decoration drawn through it.
void LineMarkup::gap(int units, uint32_t to, const CharFormat &f) {
    close_run();
    out_ += "<span class=\"g";
    if (f.underline) out_ += " u";
    if (f.strike) out_ += " s";
    out_ += '"';
    if (units > 0) {
        out_ += " style=\"width:";
        put_decimal(out_, units, dxconv::PdfWriter::kUnitsPerColumn);
        out_ += "ch\"";
    }
    out_ += '>';
    to = std::min<uint32_t>(to, static_cast<uint32_t>(starts_.size()));
    if (next_ < to) {
        const uint32_t end =
            to < starts_.size() ? starts_[to] : static_cast<uint32_t>(text_.size());
        out_.append(text_, starts_[next_], end - starts_[next_]);
        next_ = to;
    }
    out_ += "</span>";
    at_ += std::max(units, 0);
}

void LineMarkup::close_line() {
    close_run();
    if (inLine_) out_ += "</span>";
    inLine_ = false;
}

// Whether items [from, to) are spaces only (the room between two words).
bool LineMarkup::spaces_only(uint32_t from, uint32_t to) const {
    for (uint32_t i = from; i < to; ++i)
        if (item_text(i) != " ") return false;
    return true;
}

std::string_view LineMarkup::item_text(uint32_t i) const {
    const uint32_t end =
        i + 1 < starts_.size() ? starts_[i + 1] : static_cast<uint32_t>(text_.size());
    return std::string_view(text_).substr(starts_[i], end - starts_[i]);
}

void LineMarkup::line(const dxconv::ComposedLine &line) {
    if (!inPara_) out_ += "<p class=\"lines\">";
    inPara_ = true;
    close_line();
    // The first character: room before it that holds no text is the
    // line's indent.
    size_t first = 0;
    while (first < line.columns && !shown(line.cells[first])) ++first;
    const bool indent = first < line.columns && first > 0 && line.cells[first].item == next_;
    out_ += "<span class=\"ln\"";
    const int32_t height = dxconv::line_advance(line.spacing, line.leadHalfPoints);
    const bool tall =
        height != dxconv::line_advance(dxhost::kDefaultSpacing, dxhost::kDefaultHalfPoints);
    if (tall || indent) {
        out_ += " style=\"";
        if (tall) {
            out_ += "height:";
            put_decimal(out_, height, 20);
            out_ += "pt;line-height:";
            put_decimal(out_, height, 20);
            out_ += "pt;";
        }
        if (indent) {
            out_ += "padding-left:";
            put_decimal(out_, static_cast<int>(first), dxconv::PdfWriter::kUnitsPerColumn);
            out_ += "ch";
        }
        out_ += '"';
    }
    out_ += '>';
    inLine_ = true;
    at_ = indent ? static_cast<int>(first) : 0;
    for (size_t c = first; c < line.columns; ++c) {
        const LineCell &cell = line.cells[c];
        if (!shown(cell)) continue;
        const int u = static_cast<int>(c);
        if (u > at_ || cell.item > next_) {
            CharFormat drawn;  // what the room's own units carry
            bool any = false;
            for (int r = at_; r < u && !any; ++r)
                if (line.cells[r].len) {
                    drawn = line.cells[r].format;
                    any = true;
                }
            const uint32_t spaces = cell.item - next_;
            if (inRun_ && run_ == cell.format && (!any || drawn == cell.format) && spaces &&
                spaces_only(next_, cell.item) &&
                u - at_ == static_cast<int>(spaces) * advance(cell.format)) {
                // Plain spaces between words of one format: text of the run.
                out_.append(spaces, ' ');
                next_ = cell.item;
            } else {
                gap(u - at_, cell.item, drawn);
            }
        }
        if (!inRun_ || !(run_ == cell.format)) {
            close_run();
            open_run(cell.format);
        }
        out_ += item_text(cell.item);
        next_ = cell.item + 1;
        at_ = u + advance(cell.format);
    }
    // The spaces the line's end took: the line's text ends with them.
    close_run();
    while (next_ < starts_.size() && item_text(next_) == " ") {
        out_ += ' ';
        ++next_;
    }
}

// The paragraph's items after its last character (spaces, a tab, a page
// break) end its last line, taking no room.
void LineMarkup::paragraph_done() {
    // A paragraph that sets no line (a page break alone) holds no text.
    if (!inPara_) out_ += "<p class=\"lines\">";
    if (inLine_ && next_ < starts_.size())
        gap(0, static_cast<uint32_t>(starts_.size()), CharFormat{});
    close_line();
    out_ += "</p>\n";
    inPara_ = false;
    text_.clear();
    starts_.clear();
    next_ = 0;
}

}  // namespace dxview
