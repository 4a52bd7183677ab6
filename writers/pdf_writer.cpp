#include "writers/pdf_writer.h"

#include "host/utc_time.h"
#include "writers/face.h"
#include "writers/xml_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace dxconv {

using namespace dxhost;

namespace {

constexpr double kPointsPerTwip = 1.0 / 20;
constexpr int kUnitTwips = kTwipsPerColumn / PdfWriter::kUnitsPerColumn;
// Where the baseline lies below the top of a line, in ems of its type.
constexpr double kBaseline = 0.8;

// The family the font system gives for the face, "" when it gives none.
std::string installed_family(const char *face) {
    PangoFontMap *map = pango_cairo_font_map_get_default();
    if (!map) return "";
    PangoContext *context = pango_font_map_create_context(map);
    PangoFontDescription *want = pango_font_description_from_string(face);
    pango_font_description_set_absolute_size(want, 12 * PANGO_SCALE);
    std::string family;
    if (PangoFont *font = pango_context_load_font(context, want)) {
        PangoFontDescription *got = pango_font_describe(font);
        if (const char *f = pango_font_description_get_family(got)) family = f;
        pango_font_description_free(got);
        g_object_unref(font);
    }
    pango_font_description_free(want);
    g_object_unref(context);
    return family;
}

bool same_family(const std::string &a, const char *b) {
    return std::equal(a.begin(), a.end(), b, b + std::strlen(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

cairo_status_t write_bytes(void *closure, const unsigned char *data, unsigned int length) {
    auto &out = *static_cast<std::ostream *>(closure);
    out.write(reinterpret_cast<const char *>(data), length);
    return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

struct PdfWriter::Canvas {
    cairo_surface_t *surface = nullptr;
    cairo_t *cr = nullptr;
    PangoContext *context = nullptr;
    PangoLayout *layout = nullptr;

    // The face of one weight, slant and size, and what it has drawn: each
    // character's glyph and advance, looked up once.  Every cell holds one
    // glyph of this one face, so a run of such glyphs is drawn at places
    // known in advance, without shaping the text.
    struct Face {
        PangoFont *font = nullptr;
        cairo_scaled_font_t *scaled = nullptr;  // the font's, for drawing
        struct Glyph {
            unsigned long index = 0;
            double advance = 0;  // points
            bool drawn = false;  // the face has it: else the run is shaped
            bool known = false;  // looked up
        };
        std::array<Glyph, 128> ascii{};              // by the character
        std::unordered_map<uint32_t, Glyph> glyphs;  // the others, by their UTF-8 bytes
        // The lines of underlined and struck-through text, where the face
        // puts them: points above the baseline, and thickness.
        double underline = 0, underlineThickness = 0, strike = 0, strikeThickness = 0;
    };
    std::map<std::tuple<bool, bool, int32_t>, Face> faces;

    ~Canvas() {
        for (auto &[key, face] : faces)
            if (face.font) g_object_unref(face.font);
        if (layout) g_object_unref(layout);
        if (context) g_object_unref(context);
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    std::string text;         // the run being drawn, reused
    std::vector<int> widths;  // its characters' widths in twips
    // The glyphs of one face gathered along a line, drawn in one call when
    // the face changes, a run is shaped or the line ends.
    std::vector<cairo_glyph_t> glyphRun;
    std::vector<cairo_text_cluster_t> clusters;
    Face *runFace = nullptr;

    Face &face_of(const CharFormat &format) {
        Face &face = faces[{format.bold, format.italic, format.halfPoints}];
        if (face.font || face.scaled) return face;
        PangoFontDescription *desc = font_of(format);
        face.font = pango_context_load_font(context, desc);
        pango_font_description_free(desc);
        if (face.font && PANGO_IS_CAIRO_FONT(face.font))
            face.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(face.font));
        if (face.font) {
            PangoFontMetrics *m = pango_font_get_metrics(face.font, nullptr);
            const auto points = [](int v) { return static_cast<double>(v) / PANGO_SCALE; };
            face.underline = points(pango_font_metrics_get_underline_position(m));
            face.underlineThickness = points(pango_font_metrics_get_underline_thickness(m));
            face.strike = points(pango_font_metrics_get_strikethrough_position(m));
            face.strikeThickness = points(pango_font_metrics_get_strikethrough_thickness(m));
            pango_font_metrics_unref(m);
        }
        return face;
    }

    static PangoFontDescription *font_of(const CharFormat &format) {
        PangoFontDescription *font = pango_font_description_new();
        pango_font_description_set_family(font, kFace);
        pango_font_description_set_weight(font,
                                          format.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(font,
                                         format.italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(font, format.halfPoints / 2.0 * PANGO_SCALE);
        return font;
    }

    // The glyph of one character in the face, looked up the first time.
    const Face::Glyph &glyph_of(Face &face, const char *bytes, size_t len) {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
        Face::Glyph *g;
        if (len == 1 && byte(0) < 0x80) {
            g = &face.ascii[byte(0)];
        } else {
            uint32_t key = 0;
            for (size_t i = 0; i < len; ++i) key = key << 8 | byte(i);
            g = &face.glyphs[key];
        }
        if (!g->known) *g = look_up(face, bytes, len);
        return *g;
    }

    static Face::Glyph look_up(Face &face, const char *bytes, size_t len) {
        Face::Glyph glyph;
        glyph.known = true;
        cairo_glyph_t *g = nullptr;
        int n = 0;
        if (cairo_scaled_font_text_to_glyphs(face.scaled, 0, 0, bytes, static_cast<int>(len), &g,
                                             &n, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            n == 1 && g[0].index != 0) {
            cairo_text_extents_t extents;
            cairo_scaled_font_glyph_extents(face.scaled, g, 1, &extents);
            glyph.index = g[0].index;
            glyph.advance = extents.x_advance;
            glyph.drawn = true;
        }
        cairo_glyph_free(g);
        return glyph;
    }

    // Adds a run of one face's glyphs to the line's gathered glyphs, each in
    // the middle of the units it takes, with its text beside it for
    // extraction, and draws its underline and line through as the face
    // places them; false, with nothing added, when a character is not in
    // the face (the run is then shaped).
    bool add_glyphs(const CharFormat &format, double x, double baseline) {
        Face &face = face_of(format);
        if (!face.scaled || cairo_scaled_font_status(face.scaled) != CAIRO_STATUS_SUCCESS)
            return false;
        if (runFace != &face) flush_glyphs();
        const size_t glyphsBefore = glyphRun.size(), textBefore = text.size();
        double pen = x;
        for (const RunChar &ch : runChars) {
            const Face::Glyph &g = glyph_of(face, ch.cell->bytes, ch.cell->len);
            if (!g.drawn) {
                glyphRun.resize(glyphsBefore);
                clusters.resize(glyphsBefore);
                text.resize(textBefore);
                return false;
            }
            const double room = static_cast<double>(ch.units * kUnitTwips) * kPointsPerTwip;
            glyphRun.push_back({g.index, pen + (room - g.advance) / 2, baseline});
            clusters.push_back({ch.cell->len, 1});
            text.append(ch.cell->bytes, ch.cell->len);
            pen += room;
        }
        runFace = &face;
        if (format.underline) rule(x, pen, baseline - face.underline, face.underlineThickness);
        if (format.strike) rule(x, pen, baseline - face.strike, face.strikeThickness);
        return true;
    }

    // A line from x to x2 whose top is at y.
    void rule(double x, double x2, double y, double thickness) {
        cairo_rectangle(cr, x, y, x2 - x, thickness);
        cairo_fill(cr);
    }

    // Draws the gathered glyphs, if any.
    void flush_glyphs() {
        if (!glyphRun.empty()) {
            cairo_set_scaled_font(cr, runFace->scaled);
            cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphRun.data(),
                                   static_cast<int>(glyphRun.size()), clusters.data(),
                                   static_cast<int>(clusters.size()),
                                   cairo_text_cluster_flags_t(0));
        }
        glyphRun.clear();
        clusters.clear();
        text.clear();
        runFace = nullptr;
    }

    // A run of the line: its characters, each with the units it takes.
    struct RunChar {
        const LineCell *cell;
        int units;
    };
    std::vector<RunChar> runChars;

    // Draws the run in runChars, each character in the middle of the units
    // it takes: straight from the glyph cache where it can, else shaped by
    // pango.
    void draw_run(const CharFormat &format, double x, double baseline) {
        if (add_glyphs(format, x, baseline)) return;
        flush_glyphs();
        widths.clear();
        for (const RunChar &ch : runChars) {
            text.append(ch.cell->bytes, ch.cell->len);
            widths.push_back(ch.units * kUnitTwips);
        }
        PangoFontDescription *font = font_of(format);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);

        PangoAttrList *attrs = pango_attr_list_new();
        if (format.underline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (format.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

        PangoLayoutLine *line = pango_layout_get_line(layout, 0);
        if (!line) return;
        size_t cluster = 0;  // the character of the run a glyph draws
        for (GSList *r = line->runs; r; r = r->next) {
            PangoGlyphString *glyphs = static_cast<PangoGlyphItem *>(r->data)->glyphs;
            for (int k = 0; k < glyphs->num_glyphs; ++k) {
                const bool clusterStart =
                    k == 0 || glyphs->log_clusters[k] != glyphs->log_clusters[k - 1];
                if (clusterStart && k > 0) ++cluster;
                const int twips = widths[std::min(cluster, widths.size() - 1)];
                const int want =
                    clusterStart ? static_cast<int>(twips * kPointsPerTwip * PANGO_SCALE) : 0;
                PangoGlyphGeometry &g = glyphs->glyphs[k].geometry;
                g.x_offset += (want - g.width) / 2;
                g.width = want;
            }
            ++cluster;
        }
        cairo_move_to(cr, x, baseline);
        pango_cairo_show_layout_line(cr, line);
    }
};

PdfWriter::PdfWriter(std::ostream &out, Paper paper)
    : LineComposer(static_cast<LineSink &>(*this)),
      out_(out),
      page_(geometry_of(paper)),
      flow_(PageFlow::on(page_)) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::begin(const DocumentInfo &info) {
    if (!info.baseName.empty()) title_ = info.baseName;
    (void)start();
}

// SOURCE_DATE_EPOCH (seconds since 1970, UTC) as an ISO 8601 date, or ""
// when it is not set or not a number.
static std::string source_date() {
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) return "";
    char *end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end != '\0' || seconds < 0) return "";
    struct timespec t {};
    t.tv_sec = static_cast<std::time_t>(seconds);
    return utc_time(t);
}

bool PdfWriter::start() {
    if (canvas_) return true;
    if (!error_.empty()) return false;
    // The page is set in the face's columns and embeds it: without the
    // face every glyph would be a box or out of its column.  Nothing is
    // written then.
    const std::string family = installed_family(kFace);
    if (!same_family(family, kFace)) {
        error_ = std::string("cannot make the PDF: its face, ") + kFace +
                 ", is not installed (the font system offers " +
                 (family.empty() ? std::string("no face") : family) +
                 "; on Debian it is the package fonts-dejavu-core)";
        out_.setstate(std::ios::badbit);
        return false;
    }
    canvas_ = std::make_unique<Canvas>();
    Canvas &c = *canvas_;
    c.surface = cairo_pdf_surface_create_for_stream(
        write_bytes, &out_, page_.width * kPointsPerTwip, page_.height * kPointsPerTwip);
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_TITLE,
                                   well_formed_utf8(title_).c_str());
    cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATOR, "dxconv");
    // Reproducible output where the caller asks for it: the usual
    // SOURCE_DATE_EPOCH sets the creation date (else it is now).
    const std::string date = source_date();
    if (!date.empty()) {
        cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
        cairo_pdf_surface_set_metadata(c.surface, CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    }
    c.cr = cairo_create(c.surface);
    cairo_set_source_rgb(c.cr, 0, 0, 0);
    c.context = pango_cairo_create_context(c.cr);
    // Sizes in points, and no hinting: a glyph's place is exactly its column.
    pango_cairo_context_set_resolution(c.context, 72);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(c.context, options);
    cairo_font_options_destroy(options);
    c.layout = pango_layout_new(c.context);
    flow_ = PageFlow::on(page_);
    return true;
}

void PdfWriter::page_break() {
    if (!start()) return;
    // A break that falls at the top of a page the last one's end began
    // makes no empty page.
    if (flow_.page_break()) cairo_show_page(canvas_->cr);
}

void PdfWriter::line(const ComposedLine &line) {
    if (!start()) return;
    const int32_t advance = line_advance(line.spacing, line.leadHalfPoints);
    if (flow_.place(advance)) cairo_show_page(canvas_->cr);
    // A line wider spaced than its type takes the extra lead above its
    // text, as the office formats' readers set an exact line height.
    const double baseline =
        (flow_.lineTop + advance) * kPointsPerTwip - (1 - kBaseline) * line.halfPoints / 2.0;
    // A run: neighbouring units that hold something, in one format,
    // starting at a character (as for_each_run takes them from cells).
    Canvas &c = *canvas_;
    for (size_t i = 0; i < line.spanCount;) {
        const LineSpan &first = line.spans[i];
        if (!first.cell.len) {
            ++i;
            continue;
        }
        c.runChars.clear();
        int end = first.at;
        for (; i < line.spanCount; ++i) {
            const LineSpan &s = line.spans[i];
            // A gap, another format or an empty unit ends the run.
            if (s.at != end || !(s.cell.format == first.cell.format) ||
                (!s.cell.len && !s.cell.covered))
                break;
            if (s.cell.len)
                c.runChars.push_back({&s.cell, s.width});
            else
                c.runChars.back().units += s.width;  // covered units
            end = s.at + s.width;
        }
        const double x = (page_.marginLeft + first.at * kUnitTwips) * kPointsPerTwip;
        c.draw_run(first.cell.format, x, baseline);
    }
    c.flush_glyphs();
}

void PdfWriter::end() {
    if (finished_) return;
    finished_ = true;
    LineComposer::end();
    if (!start()) return;
    cairo_surface_finish(canvas_->surface);
    cairo_status_t status = cairo_surface_status(canvas_->surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(canvas_->cr);
    canvas_.reset();
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error_.empty())
            error_ = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
        out_.setstate(std::ios::badbit);
    }
}

}  // namespace dxconv
