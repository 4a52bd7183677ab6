/*
 * Turns paragraphs into a word-processing package: the body's markup is made in body_ and handed
 * to bodyPart_ as the paragraphs come, while the small parts are built whole as strings at the
 * end. Calls run begin(), then paragraph_start(), paragraph_items() and paragraph_end() for a
 * paragraph, and last finish(), which ends the body and fills the zip. The w:p element is opened
 * late, by open_element(), because breaks_ carries page breaks over from one paragraph to the
 * next. Character defaults stand in styles(), and run() writes only what differs from them.
 */
#include "writers/docx_writer.h"

namespace dxconv {

using namespace dxhost;

namespace {

constexpr const char *kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char *kRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// A column is a tenth of an inch, 144 twips, so 8 columns are 8 * 144 = 1152.
constexpr const char *kDefaultTabTwips = "1152";  // every 8 columns, as the layout does

// The two Default entries type parts by extension, which covers the .rels parts; the others need
// an Override, as plain application/xml would not say what they are. A part added to the package
// in finish() needs its entry here too, and a relationship that leads to it.
std::string content_types() {
    XmlWriter x;
    x.open("Types").attr("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
    x.open("Default")
        .attr("Extension", "rels")
        .attr("ContentType", "application/vnd.openxmlformats-package.relationships+xml")
        .close();
    x.open("Default").attr("Extension", "xml").attr("ContentType", "application/xml").close();
    struct Part {
        const char *name, *type;
    };
    // Part names here are absolute, with a leading slash, unlike the entry names given to the zip
    // in finish().
    static constexpr Part kParts[] = {
        {"/word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/word/settings.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"/word/fontTable.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml",
         "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    for (const Part &p : kParts)
        x.open("Override").attr("PartName", p.name).attr("ContentType", p.type).close();
    return x.finish();
}

// Holds bare pointers only: the strings behind them must outlive the call to relationships(). In
// finish() the temporaries from rel() do, since they last to the end of the whole zip.add()
// statement.
struct Relation {
    const char *id, *type, *target;
};

std::string relationships(std::initializer_list<Relation> rels) {
    XmlWriter x;
    x.open("Relationships")
        .attr("xmlns", "http://schemas.openxmlformats.org/package/2006/relationships");
    for (const Relation &r : rels)
        x.open("Relationship")
            .attr("Id", r.id)
            .attr("Type", r.type)
            .attr("Target", r.target)
            .close();
    return x.finish();
}

// Serves only types under kRelTypes; the core properties type lies under another base, so finish()
// spells it out in full.
std::string rel(const char *tail) { return std::string(kRelTypes) + tail; }

std::string core_properties(const std::string &title) {
    XmlWriter x;
    x.open("cp:coreProperties")
        .attr("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties")
        .attr("xmlns:dc", "http://purl.org/dc/elements/1.1/")
        .attr("xmlns:dcterms", "http://purl.org/dc/terms/");
    x.element("dc:title", title);
    return x.finish();
}

std::string app_properties() {
    XmlWriter x;
    x.open("Properties")
        .attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
    x.element("Application", kGenerator);
    return x.finish();
}

std::string styles() {
    XmlWriter x;
    x.open("w:styles").attr("xmlns:w", kW);
    x.open("w:docDefaults");
    x.open("w:rPrDefault").open("w:rPr");
    // All four script ranges get the same face, so that no character falls back to a font of
    // another width.
    x.open("w:rFonts")
        .attr("w:ascii", kFace)
        .attr("w:hAnsi", kFace)
        .attr("w:eastAsia", kFace)
        .attr("w:cs", kFace)
        .close();
    // Must stay the size that run() compares with: a run of kDefaultHalfPoints writes no size and
    // relies on this one.
    x.open("w:sz").attr("w:val", kDefaultHalfPoints).close();
    x.open("w:szCs").attr("w:val", kDefaultHalfPoints).close();
    x.close().close();
    x.open("w:pPrDefault").open("w:pPr");
    // No widow or orphan control: a paragraph splits at the page foot where
    // its lines reach it, as in every paged format.
    x.open("w:widowControl").attr("w:val", 0).close();
    x.open("w:spacing")
        .attr("w:before", 0)
        .attr("w:after", 0)
        .attr("w:line", kDefaultSpacing)
        .attr("w:lineRule", "exact")
        .close();
    x.close().close();
    x.close();  // docDefaults
    // Paragraphs are written without a style name, so they take this default style, which adds
    // nothing to the defaults above.
    x.open("w:style")
        .attr("w:type", "paragraph")
        .attr("w:default", "1")
        .attr("w:styleId", "Normal");
    x.open("w:name").attr("w:val", "Normal").close();
    x.close();
    return x.finish();
}

// The face, fixed-pitch, with its first fallback (the part names one).
std::string font_table() {
    XmlWriter x;
    x.open("w:fonts").attr("xmlns:w", kW);
    x.open("w:font").attr("w:name", kFace);
    x.open("w:altName").attr("w:val", kFaceFallbacks[0]).close();
    x.open("w:family").attr("w:val", "modern").close();
    x.open("w:pitch").attr("w:val", "fixed").close();
    x.close();
    return x.finish();
}

std::string settings() {
    XmlWriter x;
    x.open("w:settings").attr("xmlns:w", kW);
    x.open("w:defaultTabStop").attr("w:val", kDefaultTabTwips).close();
    return x.finish();
}

}  // namespace

void DocxWriter::begin(const DocumentInfo &info) {
    OfficeWriter::begin(info);
    start();
}

// May be called repeatedly: begin(), paragraph_start() and finish() each call it, and only the
// first call writes. w:document and w:body stay open until body_.finish().
void DocxWriter::start() {
    if (started_) return;
    started_ = true;
    body_.open("w:document").attr("xmlns:w", kW).open("w:body");
}

// Paragraphs under one ruler follow each other in their thousands: the
// properties of the last are kept as markup and written again as they are.
void DocxWriter::paragraph_properties(const ParaFormat &f, int32_t halfPoints,
                                      bool pageBreakBefore) {
    // The made flag keeps the initial, empty lastProps_ from matching before pPr_ holds any
    // markup. Whatever write_properties() comes to depend on must be compared here as well, or a
    // paragraph would get the markup of the one before.
    if (!(lastProps_.format == f && lastProps_.halfPoints == halfPoints &&
          lastProps_.pageBreakBefore == pageBreakBefore && lastProps_.made)) {
        lastProps_ = {f, halfPoints, pageBreakBefore, true};
        pPr_ = XmlWriter(XmlWriter::Fragment);
        write_properties(pPr_, f, halfPoints, pageBreakBefore);
    }
    body_.fragment(pPr_);
}

void DocxWriter::write_properties(XmlWriter &x, const ParaFormat &f, int32_t halfPoints,
                                  bool pageBreakBefore) {
    const TextIndents ind = text_indents(f);
    x.open("w:pPr");
    if (pageBreakBefore) x.open("w:pageBreakBefore").close();
    // Tab stops count from the left margin; a stop at or before it is never
    // reached.
    bool tabs = false;
    // w:tabs is opened at the first stop that is listed, so a ruler with none leaves no empty
    // element. With the margin at 720 twips, a stop at 2160 is written as 1440, and one at 720 is
    // left out.
    for (const TabStop &t : f.tabs) {
        if (!stop_listed(f, t)) continue;
        if (!tabs) x.open("w:tabs");
        tabs = true;
        x.open("w:tab")
            .attr("w:val", tab_kind_name(t.kind).docx)
            .attr("w:pos", t.position - kLeftMargin)
            .close();
    }
    if (tabs) x.close();
    // Lines exactly as far apart as on the printed page.
    x.open("w:spacing")
        .attr("w:before", 0)
        .attr("w:after", 0)
        .attr("w:line", line_advance(f.spacing, halfPoints))
        .attr("w:lineRule", "exact")
        .close();
    x.open("w:ind").attr("w:left", ind.left).attr("w:right", ind.right);
    // Only the distance from the left indent is written, and never as a negative number: first
    // 1440 with left 720 gives firstLine 720, first 720 with left 1440 gives hanging 720, and
    // equal indents give firstLine 0.
    if (ind.first >= ind.left)
        x.attr("w:firstLine", ind.first - ind.left);
    else
        x.attr("w:hanging", ind.left - ind.first);
    x.close();
    // "both" is the schema's word for justified; an alignment other than centred or justified is
    // written as left.
    const char *jc = f.align == Align::Centre    ? "center"
                     : f.align == Align::Justify ? "both"
                                                 : "left";
    x.open("w:jc").attr("w:val", jc).close();
    x.close();
}

// Items [from, to), all in one character format.
void DocxWriter::run(const Item *items, size_t from, size_t to) {
    // Needs from < to, and relies on paragraph_items() for the single format: the first item's
    // format is used for the whole run.
    const CharFormat &f = items[from].format;
    body_.open("w:r");
    if (f.bold || f.italic || f.strike || f.underline || f.halfPoints != kDefaultHalfPoints) {
        body_.open("w:rPr");  // in the schema's order
        if (f.bold) body_.open("w:b").close();
        if (f.italic) body_.open("w:i").close();
        if (f.strike) body_.open("w:strike").close();
        // Sizes are in half-points, so 24 means 12-point type; w:szCs repeats the size for complex
        // scripts.
        if (f.halfPoints != kDefaultHalfPoints) {
            body_.open("w:sz").attr("w:val", f.halfPoints).close();
            body_.open("w:szCs").attr("w:val", f.halfPoints).close();
        }
        if (f.underline) body_.open("w:u").attr("w:val", "single").close();
        body_.close();
    }
    text_.clear();
    // Tabs and line breaks are elements beside w:t, so the text gathered so far must be written
    // before each of them to keep its place. Without xml:space="preserve" a reader may drop spaces
    // at the ends of the text.
    auto flushText = [&] {
        if (text_.empty()) return;
        body_.open("w:t")
            .attr("xml:space", "preserve")
            .text_codes(text_.data(), text_.size())
            .close();
        text_.clear();
    };
    for (size_t i = from; i < to; ++i) {
        const Item &it = items[i];
        switch (it.kind) {
            case Item::Char: text_.push_back(it.code); break;
            case Item::Space: text_.push_back(kSpaceCode); break;
            case Item::NoBreakSpace: text_.push_back(kNoBreakSpaceCode); break;
            case Item::Tab:
                // The index counts from the start of items, not from `from`, which is why run()
                // gets the whole array and a range. A tab that ends its line becomes a break and
                // gets no extra space.
                if (line_break_at(i)) {
                    flushText();
                    body_.open("w:br").close();
                    break;
                }
                // The flush between the two tests puts the space on the right side of the tab. For
                // "a", tab, "b", a space before gives "a ", tab, "b", and a space after gives "a",
                // tab, " b".
                if (space_before_tab_at(i)) text_.push_back(kSpaceCode);
                flushText();
                body_.open("w:tab").close();
                if (space_after_tab_at(i)) text_.push_back(kSpaceCode);
                break;
            case Item::PageBreak: break;  // paragraph_items splits the runs there
        }
    }
    flushText();
    body_.close();
}

// Writes no w:p yet, only notes what open_element() will need. breaks_.breakBefore is deliberately
// not cleared here: a break left over from the paragraph before is still to be written with this
// one.
void DocxWriter::paragraph_start(const ParaFormat &format, int32_t halfPoints) {
    start();
    format_ = format;
    type_ = halfPoints;
    breaks_.continued = false;
}

// The paragraph element, once it has something to hold (PageBreakState).
void DocxWriter::open_element() {
    if (breaks_.open) return;
    body_.open("w:p");
    // The flag must be read before it is cleared below, so that the break is written once, on this
    // element only.
    paragraph_properties(breaks_.layout_of(format_), type_, breaks_.breakBefore);
    breaks_.open = true;
    breaks_.breakBefore = false;
}

// Cuts the items into runs at each change of format and at each page break. Two bold characters
// followed by three plain ones give the runs [0, 2) and [2, 5).
void DocxWriter::paragraph_items(const Item *items, size_t n) {
    for (size_t i = 0; i < n;) {
        if (items[i].kind == Item::PageBreak) {
            breaks_.page_break(
                body_, [] {}, [this] { open_element(); });
            ++i;
            continue;
        }
        // Asked for before every run, since a page break may have left no element open; with one
        // open it does nothing.
        open_element();
        size_t j = i + 1;
        while (j < n && items[j].format == items[i].format && items[j].kind != Item::PageBreak) ++j;
        run(items, i, j);
        i = j;
    }
    // w:p can still be open here, so body_ has to keep its nesting when its markup is taken:
    // paragraph_end() closes the element later.
    bodyPart_.take(body_);
}

void DocxWriter::paragraph_end() {
    // With a break still waiting and no element open, nothing is written: the break passes to the
    // next paragraph, which spares an empty line.
    if (!breaks_.open && !breaks_.breakBefore) open_element();  // an empty paragraph keeps its line
    if (breaks_.open) body_.close();
    breaks_.open = false;
    bodyPart_.take(body_);
}

void DocxWriter::finish() {
    start();  // begin() never came: an empty document
    const PageGeometry g = geometry_of(paper_);
    // The section properties have to be the last child of w:body, so they wait until every
    // paragraph is written.
    body_.open("w:sectPr");
    body_.open("w:pgSz").attr("w:w", g.width).attr("w:h", g.height).close();
    body_.open("w:pgMar")
        .attr("w:top", g.marginTop)
        .attr("w:right", office_right_margin(g))
        .attr("w:bottom", g.marginBottom)
        .attr("w:left", g.marginLeft)
        .attr("w:header", 720)
        .attr("w:footer", 720)
        .attr("w:gutter", 0)
        .close();
    body_.close();
    // Ends w:body and w:document, still open since start(); only then may the last markup be
    // handed on as final, and bodyPart_.finished() be asked for the part.
    body_.finish();
    bodyPart_.take(body_, true);

    ZipPackage zip;
    zip.add("[Content_Types].xml", content_types());
    zip.add("_rels/.rels",
            relationships({{"rId1", rel("officeDocument").c_str(), "word/document.xml"},
                           {"rId2",
                            "http://schemas.openxmlformats.org/package/2006/relationships/"
                            "metadata/core-properties",
                            "docProps/core.xml"},
                           {"rId3", rel("extended-properties").c_str(), "docProps/app.xml"}}));
    zip.add("word/document.xml", bodyPart_.finished());
    // Targets are relative to the folder of the part they belong to, hence "styles.xml" without
    // "word/". Ids need to be unique within one list only, so both lists start at rId1.
    zip.add("word/_rels/document.xml.rels",
            relationships({{"rId1", rel("styles").c_str(), "styles.xml"},
                           {"rId2", rel("settings").c_str(), "settings.xml"},
                           {"rId3", rel("fontTable").c_str(), "fontTable.xml"}}));
    zip.add("word/styles.xml", styles());
    zip.add("word/settings.xml", settings());
    zip.add("word/fontTable.xml", font_table());
    zip.add("docProps/core.xml", core_properties(title_));
    zip.add("docProps/app.xml", app_properties());
    write(zip);
}

}  // namespace dxconv
