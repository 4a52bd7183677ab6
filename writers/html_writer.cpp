#include "writers/html_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace dxconv {

using namespace dxhost;

namespace {

constexpr const char *kStyle =
    "body{margin:0;background:#fff;color:#000}\n"
    // The text area is 74 columns wide, from the left margin to column 79;
    // a 12-point monospace face sets ten characters to the inch.
    ".page{width:74ch;margin:0.5in;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",\"Courier "
    "New\",monospace;"
    "font-size:12pt;line-height:12pt}\n"
    "p{margin:0;white-space:pre-wrap}\n"
    // A tab's width counts in the page's columns (the 12-point face's ch),
    // whatever the type around it, so that stops line up in every pitch; it
    // takes no height of its own.
    ".tab{display:inline-block;white-space:pre;overflow:hidden;vertical-align:bottom;"
    "tab-size:1;font-size:12pt;line-height:0}\n"
    ".page-break{display:block;break-after:page}\n";

// A few bytes built on the stack, with the buffers' interface.
template <size_t N>
class SmallBuffer {
  public:
    void put(char c) { bytes_[len_++] = c; }
    void put(std::string_view s) {
        std::memcpy(bytes_ + len_, s.data(), s.size());
        len_ += s.size();
    }
    char *room(size_t) { return bytes_ + len_; }
    void advance(size_t n) { len_ += n; }
    std::string_view view() const { return {bytes_, len_}; }
    size_t size() const { return len_; }

  private:
    char bytes_[N];
    size_t len_ = 0;
};

template <class Buffer>
void put_int(Buffer &b, int v) {
    char *p = b.room(16);
    b.advance(static_cast<size_t>(std::to_chars(p, p + 16, v).ptr - p));
}

// Twips or half-points as points: whole, or with the decimals they need.
template <class Buffer>
void put_points(Buffer &b, int32_t units, int32_t perPoint) {
    put_int(b, units / perPoint);
    int32_t rest = units % perPoint;
    if (!rest) return;
    b.put('.');
    // perPoint is 20 (twips) or 2 (half-points): at most two decimals.
    int32_t hundredths = rest * 100 / perPoint;
    b.put(static_cast<char>('0' + hundredths / 10));
    if (hundredths % 10) b.put(static_cast<char>('0' + hundredths % 10));
}

// Closes the markup of a character format in the reverse order of opening,
// so that runs never overlap.
template <class Buffer>
void close_run(Buffer &b, const CharFormat &f) {
    if (f.strike) b.put("</s>");
    if (f.underline) b.put("</u>");
    if (f.italic) b.put("</i>");
    if (f.bold) b.put("</b>");
    if (f.halfPoints != kDefaultHalfPoints) b.put("</span>");
}

}  // namespace

std::string html_escape(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

HtmlWriter::HtmlWriter(std::ostream &out) : out_(out) {
    const Cp437 &cp = Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        table_.set(code, html_escape(cp.utf8(code)), c != 0);
    }
}

std::string_view HtmlWriter::style_sheet() { return kStyle; }

void HtmlWriter::begin(const DocumentInfo &info) {
    begun_ = true;
    out_.put(
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"generator\" content=\"dxconv\">\n"
        "<title>");
    out_.put(html_escape(info.baseName.empty() ? std::string("document")
                                               : dxhost::valid_utf8(info.baseName)));
    out_.put("</title>\n<style>\n");
    out_.put(kStyle);
    out_.put("</style>\n</head>\n<body>\n<div class=\"page\">\n");
}

void HtmlWriter::end() {
    settle();
    if (inPara_) end_paragraph();
    if (begun_) out_.put("</div>\n</body>\n</html>\n");
    out_.flush();
}

void HtmlWriter::on_break(int32_t kind, int32_t flags) {
    settle();
    if (kind == 1) {
        end_paragraph();
        out_.maybe_flush();
    }
    // The end of the document (kind 2): end() writes what is left.
    ParagraphFeed::on_break(kind, flags);
}

// A ruler inside the paragraph: the text before it ends its paragraph.
void HtmlWriter::end_piece() { end_paragraph(); }

// Content goes to the paragraph's held body until its opening tag is out.
template <class Fn>
void HtmlWriter::write(Fn &&fn) {
    if (opened_) {
        fn(out_);
        return;
    }
    fn(body_);
    if (body_.size() >= kHoldBytes) spill();
}

// The paragraph is too long to keep back: its tag goes out with the layout
// in force now, then what it holds.
void HtmlWriter::spill() {
    open_paragraph();
    out_.put_all(body_.view());
    body_.clear();
}

template <class Buffer>
void HtmlWriter::run(Buffer &b, const CharFormat &f) {
    if (f == open_) return;
    close_run(b, open_);
    if (f.halfPoints != kDefaultHalfPoints) {
        b.put("<span style=\"font-size:");
        put_points(b, f.halfPoints, 2);
        b.put("pt");
        // Type larger than the page's line: its line grows with it, so that
        // no line is drawn over another (a taller paragraph line stays, as
        // the paragraph's own line height is the least a line takes).
        if (f.halfPoints > kDefaultHalfPoints) {
            b.put(";line-height:");
            put_points(b, f.halfPoints, 2);
            b.put("pt");
        }
        b.put("\">");
    }
    if (f.bold) b.put("<b>");
    if (f.italic) b.put("<i>");
    if (f.underline) b.put("<u>");
    if (f.strike) b.put("<s>");
    open_ = f;
}

void HtmlWriter::content() {
    if (!inPara_) {
        inPara_ = true;
        col_ = columns_of(layout()).first;
    }
}

void HtmlWriter::put_text(const uint8_t *codes, size_t n, const CharFormat &f) {
    content();
    // In pieces, so that a paragraph kept back never holds much more than
    // kHoldBytes whatever the length of a run.
    constexpr size_t kPiece = 4096;
    while (n) {
        const size_t k = std::min(n, kPiece);
        write([&](auto &b) {
            run(b, f);
            col_ += static_cast<int>(table_.write(b, codes, k));
        });
        codes += k;
        n -= k;
    }
}

void HtmlWriter::put_no_break_space(const CharFormat &f) {
    content();
    write([&](auto &b) {
        run(b, f);
        b.put("&nbsp;");
    });
    ++col_;
}

void HtmlWriter::put_tab(const CharFormat &f, const Item *after, size_t n) {
    content();
    const TabPlace place = place_tab(layout(), col_, after, n);
    const int to = place.column;
    if (tab_breaks_line(layout(), col_, place, after, n)) {
        write([&](auto &b) { b.put('\n'); });  // a line break, the text preserving it
        col_ = columns_of(layout()).left;      // the next line, from its start
        return;
    }
    write([&](auto &b) {
        run(b, f);
        b.put("<span class=\"tab\" style=\"width:");
        put_int(b, to - col_);
        b.put("ch");
        // A decoration the tab carries runs through its gap: an inline
        // block takes none from the markup around it, and none is drawn
        // under a tab character, so its gap is no-break spaces.
        if (f.underline || f.strike) {
            b.put(";vertical-align:baseline;line-height:inherit;text-decoration:");
            if (f.underline) b.put("underline ");
            if (f.strike) b.put("line-through");
            b.put("\">");
            for (int c = col_; c < to; ++c) b.put("&nbsp;");
            b.put("</span>");
        } else {
            b.put("\">\t</span>");
        }
    });
    col_ = to;
}

void HtmlWriter::put_page_break(const CharFormat &f) {
    content();
    write([&](auto &b) {
        run(b, f);
        b.put("<span class=\"page-break\"></span>");
    });
    col_ = columns_of(layout()).left;  // the next page's line, from its start
}

// The tag with the paragraph's layout, as far as it differs from the page's.
void HtmlWriter::open_paragraph() {
    const ParaFormat &p = layout();
    const ParaColumns c = columns_of(p);
    SmallBuffer<256> style;
    if (c.left) {
        style.put("margin-left:");
        put_int(style, c.left);
        style.put("ch;");
    }
    if (c.right < kTextColumns) {
        style.put("margin-right:");
        put_int(style, kTextColumns - c.right);
        style.put("ch;");
    }
    if (c.first != c.left) {
        style.put("text-indent:");
        put_int(style, c.first - c.left);
        style.put("ch;");
    }
    if (p.align == Align::Centre)
        style.put("text-align:center;");
    else if (p.align == Align::Justify)
        style.put("text-align:justify;");
    // Wider spacing as the line height; closer spacing than single would
    // draw the lines over each other, so it stays at single.
    if (p.spacing > kDefaultSpacing) {
        style.put("line-height:");
        put_points(style, p.spacing, 20);
        style.put("pt;");
    }
    out_.put("<p");
    if (style.size()) {
        out_.put(" style=\"");
        out_.put(style.view());
        out_.put('"');
    }
    out_.put('>');
    opened_ = true;
}

void HtmlWriter::end_paragraph() {
    if (!inPara_) {
        open_paragraph();
        out_.put("<br></p>\n");  // an empty paragraph keeps its line
        opened_ = false;
        return;
    }
    if (!opened_) {
        open_paragraph();
        out_.put(body_.view());
        body_.clear();
    }
    close_run(out_, open_);
    open_ = CharFormat{};
    out_.put("</p>\n");
    inPara_ = false;
    opened_ = false;
}

}  // namespace dxconv
