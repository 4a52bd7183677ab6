/*
 * Counts a document's words, characters, paragraphs, page breaks and rulers from a stream of
 * writer calls, gathers the distinct codes it uses, and prints the result as one JSON object.
 * Words are counted at their first character, and inWord_ keeps the characters after it from
 * adding another. begin() must come first for each document, since the counts and flags carry over
 * from call to call.
 */
#include "host/doc_stats.h"

#include "host/json.h"
#include "host/meaning.h"

namespace dxhost {

namespace {

// Code page 437 codes that are spaces: the space and the no-break space.
constexpr uint8_t kSpace = 0x20;
constexpr uint8_t kNoBreakSpace437 = 0xFF;

bool isSpace(uint8_t c) { return c == kSpace || c == kNoBreakSpace437; }

} // namespace

void StatsWriter::begin(const DocumentInfo &) {
    stats_ = DocStats{};
    inWord_ = paragraphOpen_ = rereadDue_ = false;
}

void StatsWriter::onChar(int32_t ch) {
    // An ignored code leaves the word state alone: "ab", 0x100, "cd" counts as one word.
    if (ch <= 0 || ch > 0xFF)
        return; // not a code page 437 character: nothing is shown for it
    const auto c = static_cast<uint8_t>(ch);
    textCharacter();
    if (isSpace(c)) {
        separator();
    } else if (!inWord_) {
        inWord_ = true;
        ++stats_.words;
    }
}

void StatsWriter::onText(const uint8_t *codes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        onChar(codes[i]);
}

void StatsWriter::onSpecial(int32_t code, int32_t) {
    // Every case leads to separator(), so even an unknown code ends a word; tabs and no-break
    // spaces count as characters as well.
    switch (specialFor(code)) {
    case Special::Tab:
    case Special::NoBreakSpace:
        textCharacter();
        break;
    case Special::PageBreak: ++stats_.pageBreaks; break;
    case Special::SoftWordEnd:
    case Special::Unknown: break;
    }
    separator();
}

void StatsWriter::onAttr(int32_t attr, int32_t on) {
    if (on)
        stats_.attributes.insert(attr);
}

void StatsWriter::onPitch(int32_t value) { stats_.pitches.insert(value); }

void StatsWriter::onAlign(int32_t align) { stats_.alignments.insert(align); }

void StatsWriter::onTabsBegin() {
    // The module goes back to the last ruler after a paragraph end, so the next ruler to arrive is
    // that one again: ruler, paragraph end, ruler counts 1, and a further ruler makes 2.
    if (rereadDue_)
        rereadDue_ = false;
    else
        ++stats_.rulers;
}

void StatsWriter::onBreak(int32_t kind, int32_t) {
    separator();
    if (kind == 1) {
        ++stats_.paragraphs;
        paragraphOpen_ = false;
        rereadDue_ = stats_.rulers > 0;
    } else if (kind == 2 && paragraphOpen_) {
        ++stats_.paragraphs; // the last paragraph, with no paragraph end
        paragraphOpen_ = false;
    }
}

void StatsWriter::onSpacing(int32_t, int32_t spacing, int32_t, int32_t) {
    stats_.spacings.insert(spacing);
}

namespace {

// This helper and appendSet() both end with a comma, so statsJson() has to write another member
// after them.
void appendNumber(std::string &out, const char *name, uint64_t v) {
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(v);
    out += ',';
}

void appendSet(std::string &out, const char *name, const std::set<int32_t> &values) {
    out += '"';
    out += name;
    out += "\":[";
    bool first = true;
    for (int32_t v : values) {
        if (!first)
            out += ',';
        first = false;
        out += std::to_string(v);
    }
    out += "],";
}

} // namespace

std::string statsJson(const DocStats &s) {
    std::string out = "{";
    appendNumber(out, "paragraphs", s.paragraphs);
    appendNumber(out, "words", s.words);
    appendNumber(out, "characters", s.characters);
    appendNumber(out, "pageBreaks", s.pageBreaks);
    appendNumber(out, "rulers", s.rulers);
    appendSet(out, "attributes", s.attributes);
    appendSet(out, "pitches", s.pitches);
    appendSet(out, "alignments", s.alignments);
    appendSet(out, "spacings", s.spacings);
    out += "\"hiddenText\":";
    // Written as true or null, never as false.
    out += s.hiddenText ? "true" : "null";
    out += ",\"warnings\":[";
    for (size_t i = 0; i < s.warnings.size(); ++i) {
        if (i)
            out += ',';
        appendJsonString(out, s.warnings[i]);
    }
    out += "]}";
    return out;
}

} // namespace dxhost
