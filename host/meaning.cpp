#include "host/meaning.h"

#include <cstddef>

namespace dxhost {

namespace {

// The row of a table whose code is `code`, else null.
template <typename Row, size_t N>
const Row *row_of(const Row (&table)[N], int32_t code) {
    for (const Row &row : table)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

Attr attr_for(int32_t code) {
    const AttrMeaning *r = row_of(kAttrTable, code);
    return r ? r->attr : Attr::Unknown;
}
Special special_for(int32_t code) {
    const SpecialMeaning *r = row_of(kSpecialTable, code);
    return r ? r->special : Special::Unknown;
}
Align align_for(int32_t code) {
    const AlignMeaning *r = row_of(kAlignTable, code);
    return r ? r->align : Align::Unknown;
}
TabKind tab_kind_for(int32_t type) {
    const TabMeaning *r = row_of(kTabTable, type);
    return r ? r->kind : TabKind::Unknown;
}
const char *attr_name(int32_t code) {
    const AttrMeaning *r = row_of(kAttrTable, code);
    return r ? r->name : nullptr;
}
const char *align_name(int32_t code) {
    const AlignMeaning *r = row_of(kAlignTable, code);
    return r ? r->name : nullptr;
}
const char *tab_type_name(int32_t type) {
    const TabMeaning *r = row_of(kTabTable, type);
    return r ? r->name : nullptr;
}

}  // namespace dxhost
