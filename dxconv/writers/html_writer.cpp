/*
 * Turns a stream of character, special-code and break calls into one HTML page. begin() writes the
 * head and opens the page; after it each character or special code adds an item that carries the
 * character format in force at that moment. A break of kind 1 makes flushParagraph() write the
 * gathered items as one paragraph and empty the list. end() writes what is left and closes the
 * page.
 */
#include "writers/html_writer.h"

#include "host/cp437.h"
#include "host/utf8.h"

#include <sstream>

namespace dxconv {

using namespace dxhost;

namespace {

// pre-wrap keeps runs of spaces, which flushParagraph() writes as plain blanks.
constexpr const char *kStyle =
    "body{margin:0;background:#fff;color:#000}\n"
    // The text area is 74 columns wide, from the left margin to column 79;
    // a 12-point monospace face sets ten characters to the inch.
    ".page{width:74ch;margin:0.5in;font-family:\"Courier New\",Courier,monospace;"
    "font-size:12pt;line-height:12pt}\n"
    "p{margin:0;white-space:pre-wrap}\n"
    ".tab{display:inline-block;white-space:pre;overflow:hidden;vertical-align:bottom;"
    "tab-size:1}\n"
    ".page-break{display:block;break-after:page}\n";

std::string chUnits(int columns) { return std::to_string(columns) + "ch"; }

// Opens the markup of a character format, in a fixed order, and closes it in
// the reverse one, so that runs never overlap.
void openRun(std::ostream &out, const CharFormat &f) {
    // The size is in half points: 21 gives 10.5pt, 20 gives 10pt.
    if (f.halfPoints != kDefaultHalfPoints) {
        out << "<span style=\"font-size:" << f.halfPoints / 2;
        if (f.halfPoints % 2)
            out << ".5";
        out << "pt\">";
    }
    if (f.bold)
        out << "<b>";
    if (f.italic)
        out << "<i>";
    if (f.underline)
        out << "<u>";
    if (f.strike)
        out << "<s>";
}

// Must test the same conditions as openRun(), in reverse, or tags are left unbalanced.
void closeRun(std::ostream &out, const CharFormat &f) {
    if (f.strike)
        out << "</s>";
    if (f.underline)
        out << "</u>";
    if (f.italic)
        out << "</i>";
    if (f.bold)
        out << "</b>";
    if (f.halfPoints != kDefaultHalfPoints)
        out << "</span>";
}

} // namespace

// Works byte by byte, which leaves UTF-8 intact because the bytes of a multibyte character never
// equal these ASCII ones. A single quote passes unchanged, so attribute values need double quotes.
std::string htmlEscape(const std::string &s) {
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

void HtmlWriter::begin(const DocumentInfo &info) {
    begun_ = true;
    out_ << "<!DOCTYPE html>\n"
            "<html>\n"
            "<head>\n"
            "<meta charset=\"utf-8\">\n"
            "<meta name=\"generator\" content=\"dxconv\">\n"
            "<title>"
         << htmlEscape(info.baseName.empty() ? std::string("document") : dxhost::validUtf8(info.baseName))
         << "</title>\n<style>\n"
         << kStyle << "</style>\n</head>\n<body>\n<div class=\"page\">\n";
}

void HtmlWriter::end() {
    // With no items gathered nothing is written, so a document that ends right after a paragraph
    // break gets no extra empty paragraph.
    if (!items_.empty())
        flushParagraph();
    if (begun_)
        out_ << "</div>\n</body>\n</html>\n";
}

void HtmlWriter::onChar(int32_t ch) {
    // An item holds its code in one byte, so codes outside 1 to 255 are dropped.
    if (ch <= 0 || ch > 0xFF)
        return;
    items_.push_back({ch == 0x20 ? Item::Space : Item::Char, static_cast<uint8_t>(ch), chars_});
}

void HtmlWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: items_.push_back({Item::Tab, 0, chars_}); break;
    case Special::NoBreakSpace: items_.push_back({Item::NoBreakSpace, 0, chars_}); break;
    case Special::PageBreak: items_.push_back({Item::PageBreak, 0, chars_}); break;
    case Special::SoftWordEnd:
    case Special::Unknown: break;
    }
}

void HtmlWriter::onBreak(int32_t kind, int32_t) {
    if (kind == 1)
        flushParagraph();
    // The end of the document (kind 2): end() writes what is left.
}

// Reads para_ only now, so the paragraph gets the layout in force when it ends. Without items it
// still writes a line.
void HtmlWriter::flushParagraph() {
    const Cp437 &cp = Cp437::instance();
    const int left = columnOf(para_.left);
    const int first = columnOf(para_.first);
    // The right indent in columns, taken as the distance between the page's right edge and the
    // paragraph's.
    const int right = columnOf(kRightEdge) - columnOf(kRightEdge - para_.right);

    // The paragraph's layout, as far as it differs from the page's.
    std::ostringstream style;
    if (left)
        style << "margin-left:" << chUnits(left) << ';';
    if (right > 0)
        style << "margin-right:" << chUnits(right) << ';';
    // CSS counts text-indent from the left margin, so first 0 with left 5 gives -5ch, a hanging
    // indent.
    if (first != left)
        style << "text-indent:" << chUnits(first - left) << ';';
    if (para_.align == Align::Centre)
        style << "text-align:center;";
    else if (para_.align == Align::Justify)
        style << "text-align:justify;";
    if (para_.spacing != kDefaultSpacing) {
        // Twips per line to points: 20 twips make a point.
        style << "line-height:" << para_.spacing / 20;
        if (para_.spacing % 20)
            style << '.' << (para_.spacing % 20) * 5;
        style << "pt;";
    }
    out_ << "<p";
    if (!style.str().empty())
        out_ << " style=\"" << style.str() << '"';
    out_ << '>';

    if (items_.empty()) {
        out_ << "<br></p>\n"; // an empty paragraph keeps its line
        return;
    }

    // closeRun() gets this default format before anything was opened, so it has to stand for no
    // markup.
    CharFormat open;           // the markup now open
    int col = first;           // column on the first line, for tab widths
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item &it = items_[i];
        // Markup changes only where the format does, so neighbouring items of equal format share
        // one run.
        if (!(it.format == open)) {
            closeRun(out_, open);
            openRun(out_, it.format);
            open = it.format;
        }
        switch (it.kind) {
        case Item::Char: out_ << htmlEscape(cp.utf8(it.code)); ++col; break;
        case Item::Space: out_ << ' '; ++col; break;
        case Item::NoBreakSpace: out_ << "&nbsp;"; ++col; break;
        case Item::Tab: {
            int to = tabTarget(para_, items_, i, col);
            // A tab takes at least one column: from column 10 a target of 16 gives 6ch, a target
            // of 10 gives 1ch.
            int width = to > col ? to - col : 1;
            out_ << "<span class=\"tab\" style=\"width:" << chUnits(width) << "\">\t</span>";
            col += width;
            break;
        }
        case Item::PageBreak: out_ << "<span class=\"page-break\"></span>"; break;
        }
    }
    // Closes the last run before the paragraph ends, as the next paragraph starts with no markup
    // open.
    closeRun(out_, open);
    out_ << "</p>\n";
    items_.clear();
}

} // namespace dxconv
