/*
 * Turns the module's numeric codes into the host's enums and report names by scanning the constant
 * tables of host/meaning.h, with Unknown or null as the answer for a code that has no row.
 */
#include "host/meaning.h"

#include <cstddef>

namespace dxhost {

namespace {

// What the row of a table whose code is `code` holds in `member`, else
// `unknown`.
template <typename Row, size_t N, typename T>
T lookup(const Row (&table)[N], int32_t code, T Row::*member, T unknown) {
    // The first matching row wins, so a code entered twice would hide its later row.
    for (const Row &row : table)
        if (row.code == code) return row.*member;
    return unknown;
}

}  // namespace

Attr attr_for(int32_t code) { return lookup(kAttrTable, code, &AttrMeaning::attr, Attr::Unknown); }
Special special_for(int32_t code) {
    return lookup(kSpecialTable, code, &SpecialMeaning::special, Special::Unknown);
}
Align align_for(int32_t code) {
    return lookup(kAlignTable, code, &AlignMeaning::align, Align::Unknown);
}
TabKind tab_kind_for(int32_t type) {
    return lookup(kTabTable, type, &TabMeaning::kind, TabKind::Unknown);
}
const char *attr_name(int32_t code) {
    // The cast makes both arguments deduce T as const char *; a bare nullptr would deduce a
    // conflicting type.
    return lookup(kAttrTable, code, &AttrMeaning::name, static_cast<const char *>(nullptr));
}
const char *align_name(int32_t code) {
    return lookup(kAlignTable, code, &AlignMeaning::name, static_cast<const char *>(nullptr));
}
const char *tab_type_name(int32_t type) {
    return lookup(kTabTable, type, &TabMeaning::name, static_cast<const char *>(nullptr));
}

}  // namespace dxhost
