/*
 * Tallies a document's figures from the writer calls and turns them into one JSON object.
 * Character and special calls move two flags, one for being inside a word and one for text since
 * the last paragraph end, while a third tells a repeated ruler from a new one. The flags carry
 * over from call to call, so the calls must come in document order after begin().
 */
#include "host/doc_stats.h"

#include "host/json.h"
#include "host/meaning.h"

namespace dxhost {

namespace {

// Code page 437 codes that are spaces: the space and the no-break space.
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kNoBreakSpace437 = 0xFF;

bool is_space(uint8_t c) { return c == kSpace || c == kNoBreakSpace437; }

}  // namespace

void StatsWriter::begin(const DocumentInfo &) {
    // Clears all the figures, so one StatsWriter can serve several documents; warnings or a
    // hiddenText that a host sets must go in after this call.
    stats_ = DocStats{};
    inWord_ = paragraphOpen_ = rereadDue_ = false;
}

void StatsWriter::on_char(int32_t ch) {
    if (ch <= 0 || ch > 0xFF) return;  // not a code page 437 character: nothing is shown for it
    const auto c = static_cast<uint8_t>(ch);
    text_character();
    if (is_space(c)) {
        separator();
    } else if (!inWord_) {
        // A word counts at its first character, so it needs no closing call: "ab cd" adds 2 words
        // and 5 characters.
        inWord_ = true;
        ++stats_.words;
    }
}

void StatsWriter::on_text(const uint8_t *codes, size_t n) {
    for (size_t i = 0; i < n; ++i) on_char(codes[i]);
}

void StatsWriter::on_special(int32_t code, int32_t) {
    switch (special_for(code)) {
        case Special::Tab:
        case Special::NoBreakSpace: text_character(); break;
        case Special::PageBreak: ++stats_.pageBreaks; break;
        case Special::SoftWordEnd:
        case Special::Unknown: break;
    }
    // Reached from each case above, so an unknown code ends a word too.
    separator();
}

void StatsWriter::on_attr(int32_t attr, int32_t on) {
    if (on) stats_.attributes.insert(attr);
}

void StatsWriter::on_pitch(int32_t value) { stats_.pitches.insert(value); }

void StatsWriter::on_align(int32_t align) { stats_.alignments.insert(align); }

void StatsWriter::on_tabs_begin() {
    // With the groups A, paragraph end, A again, B: the first makes rulers 1, the second only
    // clears the flag, and B makes it 2.
    if (rereadDue_)
        rereadDue_ = false;
    else
        ++stats_.rulers;
}

void StatsWriter::on_break(int32_t kind, int32_t) {
    separator();
    // Text, paragraph end, text, document end gives 2 paragraphs; without the second text,
    // paragraphOpen_ is false at the document end and the figure stays 1.
    if (kind == 1) {
        ++stats_.paragraphs;
        paragraphOpen_ = false;
        rereadDue_ = stats_.rulers > 0;
    } else if (kind == 2 && paragraphOpen_) {
        ++stats_.paragraphs;  // the last paragraph, with no paragraph end
        paragraphOpen_ = false;
    }
}

void StatsWriter::on_tab(const SoTabStop &stop) { stats_.tabTypes.insert(stop.type); }

void StatsWriter::on_spacing(int32_t, int32_t spacing, int32_t, int32_t) {
    stats_.spacings.insert(spacing);
}

namespace {

void set_field(Json &j, const char *name, const std::set<int32_t> &values) {
    j.key(name).open_array();
    for (int32_t v : values) j.integer(v);
    j.close_array();
}

// The names of a set's codes, in the same order; null where unknown.
void names_field(Json &j, const char *name, const std::set<int32_t> &values,
                 const char *(*name_of)(int32_t)) {
    j.key(name).open_array();
    for (int32_t v : values) {
        // A null keeps each name at the index of its code in the matching array of codes.
        if (const char *n = name_of(v))
            j.str(n);
        else
            j.null();
    }
    j.close_array();
}

}  // namespace

std::string stats_json(const DocStats &s) {
    Json j;
    j.open()
        .field("paragraphs", s.paragraphs)
        .field("words", s.words)
        .field("characters", s.characters)
        .field("pageBreaks", s.pageBreaks)
        .field("rulers", s.rulers);
    set_field(j, "attributes", s.attributes);
    names_field(j, "attributeNames", s.attributes, attr_name);
    set_field(j, "pitches", s.pitches);
    set_field(j, "alignments", s.alignments);
    names_field(j, "alignmentNames", s.alignments, align_name);
    set_field(j, "tabTypes", s.tabTypes);
    names_field(j, "tabTypeNames", s.tabTypes, tab_type_name);
    set_field(j, "spacings", s.spacings);
    j.key("hiddenText");
    if (s.hiddenText)
        j.boolean(true);
    else
        j.null();
    j.key("warnings").open_array();
    for (const std::string &w : s.warnings) j.str(w);
    j.close_array().close();
    return j.text();
}

}  // namespace dxhost
