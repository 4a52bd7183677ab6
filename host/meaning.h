// What this host makes of the values the module passes.  The module only
// numbers things; every interpretation dxconv puts on a number is in one of
// the tables below, so a change of mind is a change of one line.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dxhost {

// --- Character attributes (SoAttr) -----------------------------------------
enum class Attr { Bold, Underline, Italic, Strike, Unknown };

struct AttrMeaning {
    int32_t code;
    Attr attr;
    const char *name;  // as reports name it
};
inline constexpr AttrMeaning kAttrTable[] = {
    {SO_ATTR_2, Attr::Bold, "bold"},            // mode escapes "{#" on / "{\"" off
    {SO_ATTR_4, Attr::Underline, "underline"},  // "{%" / "{$"
    {SO_ATTR_10, Attr::Italic, "italic"},       // "{+" / "{*"
    {SO_ATTR_11, Attr::Strike, "strike"},       // "{)" / "{("
};

// --- Special characters (SoSpecial) ----------------------------------------
enum class Special {
    Tab,           // to the next tab stop
    SoftWordEnd,   // a word ended at a line end inside a joined paragraph:
                   // nothing visible, the joining space comes as a character
    PageBreak,     // "|L" standing on its own: the page ends here
    NoBreakSpace,  // a space that does not break the line
    Unknown
};

struct SpecialMeaning {
    int32_t code;
    Special special;
};
inline constexpr SpecialMeaning kSpecialTable[] = {
    {SO_SPECIAL_TAB, Special::Tab},
    {SO_SPECIAL_WORD_END, Special::SoftWordEnd},
    {SO_SPECIAL_4, Special::PageBreak},
    {SO_SPECIAL_6, Special::NoBreakSpace},
};

// --- Paragraph alignment (SoAlign) -----------------------------------------
enum class Align { Left, Centre, Justify, Unknown };

struct AlignMeaning {
    int32_t code;
    Align align;
    const char *name;
};
inline constexpr AlignMeaning kAlignTable[] = {
    {SO_ALIGN_1, Align::Left, "left"},
    {SO_ALIGN_3, Align::Centre, "centre"},
    {SO_ALIGN_4, Align::Justify, "justify"},
};

// --- Tab stop types (SoTabStop.type) ---------------------------------------
enum class TabKind { Left, Right, Decimal, Unknown };

struct TabMeaning {
    int32_t code;  // SoTabStop.type
    TabKind kind;
    const char *name;
};
inline constexpr TabMeaning kTabTable[] = {
    {SO_TAB_TYPE_1, TabKind::Left, "left"},
    {SO_TAB_TYPE_2, TabKind::Right, "right"},
    {SO_TAB_TYPE_4, TabKind::Decimal, "decimal"},  // lines up on SoTabStop.alignChar
};

// --- Page geometry (twips) -------------------------------------------------
// A ruler counts in columns of a tenth of an inch; the page is 8.5 inches
// wide with the text between half an inch (column 5) and column 79.  The
// right indent of SoIndents is measured back from column 79.
inline constexpr int32_t kTwipsPerColumn = DX_TWIPS_PER_COLUMN;
inline constexpr int32_t kTwipsPerInch = DX_TWIPS_PER_INCH;
inline constexpr int32_t kPageWidth = 12240;
inline constexpr int32_t kPageHeight = 15840;
inline constexpr int32_t kLeftMargin = SO_MARGIN_LEFT;
inline constexpr int32_t kRightEdge = DX_RIGHT_EDGE;           // column 79
inline constexpr int32_t kDefaultSpacing = SO_SPACING_SINGLE;  // twips per line

// Pitch (SoPitch) is already a type size in half-points: 240 / n for n
// characters to the inch (pitch 10 gives 24, a 12-point face).
inline constexpr int32_t kDefaultHalfPoints = 24;
// Spacing (SoSpacing) is twips per line.

Attr attr_for(int32_t code);
Special special_for(int32_t code);
Align align_for(int32_t code);
TabKind tab_kind_for(int32_t type);
// The names reports give the codes ("bold", "centre", "decimal"); null for
// a code the tables do not know.
const char *attr_name(int32_t code);
const char *align_name(int32_t code);
const char *tab_type_name(int32_t type);

}  // namespace dxhost
