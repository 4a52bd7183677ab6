/*
 * Turns the module's numeric codes into enum values by scanning a table for each kind; the first
 * matching row wins, and a code in no row gives Unknown, which callers must handle.
 */
#include "host/meaning.h"

namespace dxhost {

Attr attrFor(int32_t code) {
    for (const auto &row : kAttrTable)
        if (row.code == code)
            return row.attr;
    return Attr::Unknown;
}

Special specialFor(int32_t code) {
    for (const auto &row : kSpecialTable)
        if (row.code == code)
            return row.special;
    return Special::Unknown;
}

Align alignFor(int32_t code) {
    for (const auto &row : kAlignTable)
        if (row.code == code)
            return row.align;
    return Align::Unknown;
}

TabKind tabKindFor(int32_t type) {
    for (const auto &row : kTabTable)
        if (row.type == type)
            return row.kind;
    return TabKind::Unknown;
}

} // namespace dxhost
