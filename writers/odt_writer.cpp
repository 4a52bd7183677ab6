/*
 * Writes a document as an OpenDocument text package. A paragraph comes as paragraph_start, then
 * its items in one or more pieces, then paragraph_end. Its XML goes to the body part while the
 * styles it asks for go to a part of their own, because content.xml needs the styles before the
 * text and they are found only as the text comes in. The paragraph element opens late, when an
 * item or the paragraph's end needs it. At the end, finish joins the two parts into content.xml
 * and zips it with the manifest, styles and metadata.
 */
#include "writers/odt_writer.h"

#include "host/meaning.h"

#include <algorithm>
#include <cstdio>

namespace dxconv {

using namespace dxhost;

namespace {

// Stands both in the mimetype entry and in the manifest's entry for the package itself; the two
// must agree.
constexpr const char *kMimeType = "application/vnd.oasis.opendocument.text";
constexpr const char *kVersion = "1.2";

// The prefix is the whole attribute name, xmlns: included, so that root_element can write it as it
// stands.
struct Namespace {
    const char *prefix, *uri;
};
constexpr Namespace kNamespaces[] = {
    {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
    {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
};

// Begins the root of the content, styles or metadata document and leaves it open for the caller to
// fill.
XmlWriter &root_element(XmlWriter &x, const char *name) {
    x.open(name);
    for (const Namespace &n : kNamespaces) x.attr(n.prefix, n.uri);
    x.attr("office:version", kVersion);
    return x;
}

// Twips as inches, e.g. "0.5in".
std::string inches(int32_t twips) {
    char buf[32];
    // Four decimals keep neighbouring twips apart, one twip being about 0.0007 inch.
    std::snprintf(buf, sizeof buf, "%.4f", twips / static_cast<double>(kTwipsPerInch));
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // The point has stopped the loop above from eating zeros of the whole number: 14400 twips give
    // "10.0000", then "10.", then "10".
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s + "in";
}

// Takes half points, so 21 gives "10.5pt" and 24 gives "12pt".
std::string points(int32_t halfPoints) {
    return std::to_string(halfPoints / 2) + (halfPoints % 2 ? ".5pt" : "pt");
}

// The face and its fallbacks, as a font-family list.
std::string face_list() {
    std::string list = std::string("'") + kFace + "'";
    for (const char *f : kFaceFallbacks) list += std::string(", '") + f + "'";
    return list;
}

// Declares the face under its own name, by which the default style in styles.xml refers to it.
void font_faces(XmlWriter &x) {
    x.open("office:font-face-decls");
    x.open("style:font-face")
        .attr("style:name", kFace)
        .attr("svg:font-family", face_list())
        .attr("style:font-family-generic", "modern")
        .attr("style:font-pitch", "fixed")
        .close();
    x.close();
}

// Lists the parts that finish() packs: a part added there needs an entry here too. The mimetype
// and the manifest itself need none.
std::string manifest() {
    XmlWriter x;
    x.open("manifest:manifest")
        .attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")
        .attr("manifest:version", kVersion);
    x.open("manifest:file-entry")
        .attr("manifest:full-path", "/")
        .attr("manifest:version", kVersion)
        .attr("manifest:media-type", kMimeType)
        .close();
    for (const char *part : {"content.xml", "styles.xml", "meta.xml"})
        x.open("manifest:file-entry")
            .attr("manifest:full-path", part)
            .attr("manifest:media-type", "text/xml")
            .close();
    return x.finish();
}

std::string styles_part(const PageGeometry &g) {
    XmlWriter x;
    root_element(x, "office:document-styles");
    font_faces(x);
    x.open("office:styles");
    x.open("style:default-style").attr("style:family", "paragraph");
    // Without a stop the tab goes to the next multiple of 8 columns.
    x.open("style:paragraph-properties")
        .attr("style:tab-stop-distance", inches(8 * kTwipsPerColumn))
        .attr("fo:margin-top", "0in")
        .attr("fo:margin-bottom", "0in")
        // No widow or orphan control: a paragraph splits at the page foot
        // where its lines reach it, as in every paged format.
        .attr("fo:widows", "0")
        .attr("fo:orphans", "0")
        .close();
    x.open("style:text-properties")
        .attr("style:font-name", kFace)
        .attr("fo:font-size", points(kDefaultHalfPoints))
        .close();
    x.close();
    // The parent that paragraph_style gives its styles, so what they leave out comes from here and
    // the default style.
    x.open("style:style")
        .attr("style:name", "Standard")
        .attr("style:family", "paragraph")
        .attr("style:class", "text")
        .close();
    x.close();
    x.open("office:automatic-styles");
    // The master page below refers to this layout by name, so the two names must stay the same.
    x.open("style:page-layout").attr("style:name", "page");
    x.open("style:page-layout-properties")
        .attr("fo:page-width", inches(g.width))
        .attr("fo:page-height", inches(g.height))
        .attr("fo:margin-top", inches(g.marginTop))
        .attr("fo:margin-bottom", inches(g.marginBottom))
        .attr("fo:margin-left", inches(g.marginLeft))
        .attr("fo:margin-right", inches(office_right_margin(g)))
        .attr("style:print-orientation", "portrait")
        .close();
    x.close().close();
    x.open("office:master-styles");
    x.open("style:master-page")
        .attr("style:name", "Standard")
        .attr("style:page-layout-name", "page")
        .close();
    return x.finish();
}

std::string meta_part(const std::string &title) {
    XmlWriter x;
    root_element(x, "office:document-meta");
    x.open("office:meta");
    x.element("meta:generator", kGenerator);
    x.element("dc:title", title);
    return x.finish();
}

}  // namespace

// Maps the XML of a style's properties to its name; the flag tells the caller that the name is new
// and its definition must be written. A full table is emptied to bound memory, but made_ runs on,
// so no name is given twice. Properties met again after that get a second name and definition,
// which changes nothing on the page.
std::pair<std::string, bool> OdtWriter::StyleNames::name(const std::string &props) {
    if (names_.size() >= kMaxStyles && !names_.count(props)) names_.clear();
    auto [it, fresh] = names_.emplace(props, std::string());
    if (fresh) it->second = prefix_ + std::to_string(++made_);
    return {it->second, fresh};
}

std::string OdtWriter::paragraph_style(const ParaFormat &f, int32_t halfPoints,
                                       bool pageBreakBefore) {
    // Like paragraphs in a row reuse the last name without building any XML. An empty name means
    // that none is remembered yet.
    if (!lastPara_.name.empty() && lastPara_.format == f && lastPara_.halfPoints == halfPoints &&
        lastPara_.pageBreakBefore == pageBreakBefore)
        return lastPara_.name;
    const TextIndents ind = text_indents(f);
    XmlWriter props(XmlWriter::Fragment);
    // The text indent counts from the left margin, so a hanging first line is negative: first at 0
    // and left at 720 twips give "-0.5in".
    props.open("style:paragraph-properties")
        .attr("fo:margin-left", inches(ind.left))
        .attr("fo:margin-right", inches(ind.right))
        .attr("fo:text-indent", inches(ind.first - ind.left))
        .attr("fo:text-align", f.align == Align::Centre    ? "center"
                               : f.align == Align::Justify ? "justify"
                                                           : "start")
        // Lines exactly as far apart as on the printed page.
        .attr("fo:line-height", inches(line_advance(f.spacing, halfPoints)));
    if (pageBreakBefore) props.attr("fo:break-before", "page");
    bool tabs = false;
    int last = 0;  // the column of the last stop listed
    for (const TabStop &t : f.tabs) {
        if (!stop_listed(f, t)) continue;
        // Opened at the first stop, here or in the loop below, so that a paragraph without stops
        // has no empty list.
        if (!tabs) props.open("style:tab-stops");
        tabs = true;
        // A stop counts from the paragraph's left indent (left of it: a
        // negative position, which the first line of a hanging paragraph
        // reaches).
        props.open("style:tab-stop")
            .attr("style:position", inches(t.position - kLeftMargin - ind.left))
            .attr("style:type", tab_kind_name(t.kind).odt);
        if (t.kind == TabKind::Decimal) {
            std::string c;
            append_utf8(c, t.alignChar);
            props.attr("style:char", c);
        }
        props.close();
        // The furthest stop, whatever order the stops come in; one skipped above does not count.
        last = std::max(last, column_of(t.position));
    }
    // Past the last stop a tab goes to the next multiple of 8 columns from
    // the margin; the reader counts its own grid from the indent, so the
    // grid's stops up to the right indent are listed too.
    for (int col = (last / 8 + 1) * 8; col <= columns_of(f).right; col += 8) {
        // With the last stop at column 10 and the right indent at 40, the loop adds 16, 24, 32 and
        // 40; a last stop at 16 begins it at 24.
        if (!tabs) props.open("style:tab-stops");
        tabs = true;
        // Columns count from the margin already, so unlike the stops above kLeftMargin is not
        // taken off.
        props.open("style:tab-stop")
            .attr("style:position", inches(col * kTwipsPerColumn - ind.left))
            .attr("style:type", "left")
            .close();
    }
    // The finished XML is both the key to the name and, for a new style, the text placed in its
    // definition.
    const auto [name, fresh] = paraStyles_.name(props.finish());
    if (fresh) {
        styles_.open("style:style")
            .attr("style:name", name)
            .attr("style:family", "paragraph")
            .attr("style:parent-style-name", "Standard")
            .fragment(props)
            .close();
        stylesPart_.take(styles_);
    }
    lastPara_ = {f, halfPoints, pageBreakBefore, name};
    return name;
}

// Names the style of a span, in the same way as paragraph_style. It is asked only for formats
// other than the default, as default text stands outside any span.
std::string OdtWriter::text_style(const CharFormat &f) {
    XmlWriter props(XmlWriter::Fragment);
    props.open("style:text-properties");
    if (f.bold) props.attr("fo:font-weight", "bold");
    if (f.italic) props.attr("fo:font-style", "italic");
    if (f.underline)
        props.attr("style:text-underline-style", "solid")
            .attr("style:text-underline-width", "auto")
            .attr("style:text-underline-color", "font-color");
    if (f.strike) props.attr("style:text-line-through-style", "solid");
    // The default size is left out, since the default paragraph style already sets it.
    if (f.halfPoints != kDefaultHalfPoints) props.attr("fo:font-size", points(f.halfPoints));
    const auto [name, fresh] = textStyles_.name(props.finish());
    if (fresh) {
        styles_.open("style:style")
            .attr("style:name", name)
            .attr("style:family", "text")
            .fragment(props)
            .close();
        stylesPart_.take(styles_);
    }
    return name;
}

// Writes nothing yet: the style also depends on a page break still pending when the element opens.
void OdtWriter::paragraph_start(const ParaFormat &format, int32_t halfPoints) {
    format_ = format;
    type_ = halfPoints;
    breaks_.continued = false;
}

// The paragraph element, once it has something to hold (PageBreakState).
void OdtWriter::open_element() {
    if (breaks_.open) return;
    body_.open("text:p").attr(
        "text:style-name", paragraph_style(breaks_.layout_of(format_), type_, breaks_.breakBefore));
    breaks_.open = true;
    // Cleared only now that the style above has taken the break in; otherwise the next paragraph
    // would break too.
    breaks_.breakBefore = false;
    // A reader collapses white space: a space stands as itself only after a
    // character of the paragraph's own text, every other one as <text:s/>.
    afterChar_ = false;
    spanOpen_ = false;
    // A new element begins outside any span, so default text can follow without one.
    open_ = CharFormat{};
}

// Sends the gathered character codes to the body. This must come before a tag is written there, or
// the text would land behind the tag.
void OdtWriter::flush_text() {
    body_.text_codes(text_.data(), text_.size());
    text_.clear();
}

// Leaves open_ as it is, so spanOpen_ alone tells whether a span is there.
void OdtWriter::close_span() {
    flush_text();
    if (spanOpen_) body_.close();
    spanOpen_ = false;
}

// n spaces where a space cannot stand as itself.
void OdtWriter::spaces(size_t n) {
    flush_text();
    body_.open("text:s");
    // Without the attribute the element stands for one space.
    if (n > 1) body_.attr("text:c", static_cast<int64_t>(n));
    body_.close();
}

// May be called several times for one paragraph: the open span and the white space state carry
// over in members from piece to piece.
void OdtWriter::paragraph_items(const Item *items, size_t count) {
    for (size_t i = 0; i < count;) {
        const Item &it = items[i];
        if (it.kind == Item::PageBreak) {
            breaks_.page_break(
                body_, [this] { close_span(); }, [this] { open_element(); });
            ++i;
            continue;
        }
        open_element();
        const bool plain = it.format == CharFormat{};
        // The second test begins a span again when the last one was closed while open_ still holds
        // its format.
        if (!(it.format == open_) || (!plain && !spanOpen_)) {
            close_span();
            if (!plain) {
                body_.open("text:span").attr("text:style-name", text_style(it.format));
                spanOpen_ = true;
            }
            open_ = it.format;
        }
        switch (it.kind) {
            case Item::Char:
                text_.push_back(it.code);
                afterChar_ = true;
                break;
            case Item::NoBreakSpace:
                text_.push_back(kNoBreakSpaceCode);
                afterChar_ = true;
                break;
            case Item::Tab:
                // Some tabs stand for a line break and become one instead of a tab.
                if (line_break_at(i)) {
                    flush_text();
                    body_.open("text:line-break").close();
                    afterChar_ = false;
                    break;
                }
                if (space_before_tab_at(i)) {
                    // The reader could set the text after the tab straight
                    // after the text before: a space keeps them apart.
                    if (afterChar_)
                        text_.push_back(kSpaceCode);
                    else
                        spaces(1);
                }
                flush_text();
                body_.open("text:tab").close();
                afterChar_ = false;
                // Written as an element, since a plain space straight after a tab could be
                // collapsed.
                if (space_after_tab_at(i)) spaces(1);
                break;
            case Item::Space: {
                size_t n = 0;  // the spaces of this run in this format
                while (i + n < count && items[i + n].kind == Item::Space &&
                       items[i + n].format == it.format)
                    ++n;
                i += n;
                // Three spaces after a letter become one plain space and a text:s element counting
                // 2; after a tab or at the start, the element counts 3.
                if (afterChar_) {
                    text_.push_back(kSpaceCode);
                    --n;
                }
                if (n) spaces(n);
                // A run going on in another format or the next piece therefore continues with
                // elements, not a second plain space.
                afterChar_ = false;
                // The index is already past the run, so the step at the loop's end must be
                // skipped.
                continue;
            }
            case Item::PageBreak: break;
        }
        ++i;
    }
    flush_text();  // the piece's text goes out with it
    bodyPart_.take(body_);
}

void OdtWriter::paragraph_end() {
    // With a page break pending no empty element is made: breakBefore stays set, and the next
    // paragraph to open takes it into its style.
    if (!breaks_.open && !breaks_.breakBefore) open_element();  // an empty paragraph keeps its line
    if (breaks_.open) {
        close_span();
        body_.close();
    }
    breaks_.open = false;
    bodyPart_.take(body_);
}

void OdtWriter::finish() {
    body_.finish();
    bodyPart_.take(body_, true);
    stylesPart_.take(styles_, true);

    // content.xml: the automatic styles, then the paragraphs, each from
    // their file.
    SpooledPart contentPart;
    XmlWriter content;
    root_element(content, "office:document-content");
    font_faces(content);
    // The start tag is ended here so that the styles, appended straight to the file, fall inside
    // the element.
    content.open("office:automatic-styles").end_tag();
    // What the XML writer holds must reach the file before the append, or the styles would come
    // ahead of the root element.
    contentPart.take(content, true);
    contentPart.part().append(stylesPart_.part());
    // The writer still counts the styles element as open, though its content bypassed it, so this
    // writes the matching end tag.
    content.close();
    content.open("office:body").open("office:text").end_tag();
    contentPart.take(content, true);
    contentPart.part().append(bodyPart_.part());
    // Ends the elements still open around the appended paragraphs.
    content.finish();
    contentPart.take(content, true);

    ZipPackage zip;
    // The mimetype first and uncompressed, so that its bytes stand at a
    // fixed place in the file.
    zip.add("mimetype", kMimeType, ZipPackage::Store);
    zip.add("META-INF/manifest.xml", manifest());
    zip.add("content.xml", contentPart.finished());
    zip.add("styles.xml", styles_part(geometry_of(paper_)));
    zip.add("meta.xml", meta_part(title_));
    write(zip);
}

}  // namespace dxconv
