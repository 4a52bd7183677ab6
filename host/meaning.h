// What this host makes of the values the module passes.  The module only
// numbers things; every interpretation dxconv puts on a number is in one of
// the tables below, so a change of mind is a change of one line.
#pragma once

#include <cstdint>

namespace dxhost {

// --- Character attributes (SoAttr) -----------------------------------------
enum class Attr { Bold, Underline, Italic, Strike, Unknown };

struct AttrMeaning {
    int32_t code;
    Attr attr;
};
inline constexpr AttrMeaning kAttrTable[] = {
    {2, Attr::Bold},       // mode escapes "{#" on / "{\"" off
    {4, Attr::Underline},  // "{%" / "{$"
    {10, Attr::Italic},    // "{+" / "{*"
    {11, Attr::Strike},    // "{)" / "{("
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
    {1, Special::Tab},
    {3, Special::SoftWordEnd},
    {4, Special::PageBreak},
    {6, Special::NoBreakSpace},
};

// --- Paragraph alignment (SoAlign) -----------------------------------------
enum class Align { Left, Centre, Justify, Unknown };

struct AlignMeaning {
    int32_t code;
    Align align;
};
inline constexpr AlignMeaning kAlignTable[] = {
    {1, Align::Left},
    {3, Align::Centre},
    {4, Align::Justify},
};

// --- Tab stop types (SoTabStop.type) ---------------------------------------
enum class TabKind { Left, Right, Decimal, Unknown };

struct TabMeaning {
    int32_t code;  // SoTabStop.type
    TabKind kind;
};
inline constexpr TabMeaning kTabTable[] = {
    {1, TabKind::Left},
    {2, TabKind::Right},
    {4, TabKind::Decimal},  // lines up on SoTabStop.alignChar
};

// --- Page geometry (twips) -------------------------------------------------
// A ruler counts in columns of a tenth of an inch; the page is 8.5 inches
// wide with the text between half an inch (column 5) and column 79.  The
// right indent of SoIndents is measured back from column 79.
inline constexpr int32_t kTwipsPerColumn = 144;
inline constexpr int32_t kPageWidth = 12240;
inline constexpr int32_t kPageHeight = 15840;
inline constexpr int32_t kLeftMargin = 720;
inline constexpr int32_t kRightEdge = 11376;     // column 79
inline constexpr int32_t kDefaultSpacing = 240;  // twips per line: single

// Pitch (SoPitch) is already a type size in half-points: 240 / n for n
// characters to the inch (pitch 10 gives 24, a 12-point face).
inline constexpr int32_t kDefaultHalfPoints = 24;
// Spacing (SoSpacing) is twips per line.

Attr attr_for(int32_t code);
Special special_for(int32_t code);
Align align_for(int32_t code);
TabKind tab_kind_for(int32_t type);

}  // namespace dxhost
