// What a document holds, counted from the module's routine calls in one
// decoding pass, with nothing written:
//
//     dxhost::StatsWriter stats;
//     if (doc.open(path) && doc.decode(stats)) use(stats.stats());
//
// Each figure, as the calls show it:
// - paragraphs: paragraph ends (SoBreak kind 1), and one more when text
//   (a character, a tab or a no-break space) follows the last of them before
//   the end of the document.  Empty paragraphs count.
// - words: runs of characters other than spaces.  A word ends at a space
//   character (0x20, and code page 437's no-break space 0xFF), a tab, a
//   no-break space, a soft word end, a page break and a paragraph end.
//   Attribute, pitch and layout calls inside a word do not split it.
// - characters: every character of the text: each SoChar code, each tab and
//   each no-break space.  Paragraph ends, page breaks and soft word ends are
//   not characters.
// - pageBreaks: SoSpecial code 4.
// - rulers: ruler records met.  Each reading of a ruler makes one
//   SoTabsBegin..SoTabsEnd group, but the module reads the last ruler again
//   at the start of every read call after a ruler has been met, and the
//   Document stops a read call at every paragraph end; so the first group
//   after a paragraph end, once a ruler has been counted, is that re-reading
//   and is not counted.  The figure is right for a pass that starts at the
//   top of the document (Document::decode, or start() and step() without
//   resume()).
// - attributes: the SoAttr codes switched on (2 bold, 4 underline,
//   10 italic, 11 strike-through; others as they come); pitches: the
//   SoPitch values; alignments: the SoAlign values; spacings: the spacing
//   argument of SoSpacing (twips per line); tabTypes: the SoTabStop types of
//   the rulers' stops.  Each set holds the values met, and stats_json gives
//   each code's name beside it (host/meaning.h; null for a code it does not
//   know): attributeNames, alignmentNames, tabTypeNames.
// - hiddenText: the module passes hidden text over without making any call
//   for it (not its text, not its bounds), so the calls cannot show it.
//   StatsWriter never sets it; it is there for a host that finds hidden text
//   by other means, and stats_json writes it as null (unknown) unless true.
// - warnings: damage warnings; StatsWriter adds none of its own (the calls
//   show no damage: the module decodes a damaged document as far as it goes).
//   A host that checks the document's framing puts its warnings here.
#pragma once

#include "host/writer.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace dxhost {

struct DocStats {
    uint64_t paragraphs = 0, words = 0, characters = 0, pageBreaks = 0, rulers = 0;
    std::set<int32_t> attributes, pitches, alignments, spacings, tabTypes;  // codes met
    bool hiddenText = false;            // see above: the calls cannot show it
    std::vector<std::string> warnings;  // damage warnings, if the host layer reports any
};

class StatsWriter : public Writer {
  public:
    const DocStats &stats() const { return stats_; }
    DocStats &stats() { return stats_; }

    void begin(const DocumentInfo &) override;
    void on_char(int32_t ch) override;
    void on_text(const uint8_t *codes, size_t n) override;
    void on_special(int32_t code, int32_t count) override;
    void on_attr(int32_t attr, int32_t on) override;
    void on_pitch(int32_t value) override;
    void on_align(int32_t align) override;
    void on_tabs_begin() override;
    void on_tab(const SoTabStop &stop) override;
    void on_break(int32_t kind, int32_t flags) override;
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override;

  private:
    void separator() { inWord_ = false; }
    void text_character() {
        paragraphOpen_ = true;
        ++stats_.characters;
    }

    DocStats stats_;
    bool inWord_ = false;
    bool paragraphOpen_ = false;  // text since the last paragraph end
    bool rereadDue_ = false;      // the next ruler group is the module's re-reading
};

// The figures as one JSON object text (no line end):
// {"paragraphs":N,"words":N,"characters":N,"pageBreaks":N,"rulers":N,
//  "attributes":[...],"pitches":[...],"alignments":[...],"spacings":[...],
//  "hiddenText":null,"warnings":[...]}
std::string stats_json(const DocStats &s);

}  // namespace dxhost
