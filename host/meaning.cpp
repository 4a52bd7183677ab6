#include "host/meaning.h"

#include <cstddef>

namespace dxhost {

namespace {

// The meaning a table gives `code`: the second member of the row whose
// first member is `code`, else `unknown`.
template <typename Row, size_t N, typename Meaning>
Meaning lookup(const Row (&table)[N], int32_t code, Meaning unknown) {
    for (const Row &row : table) {
        const auto &[rowCode, meaning] = row;
        if (rowCode == code) return meaning;
    }
    return unknown;
}

}  // namespace

Attr attr_for(int32_t code) { return lookup(kAttrTable, code, Attr::Unknown); }
Special special_for(int32_t code) { return lookup(kSpecialTable, code, Special::Unknown); }
Align align_for(int32_t code) { return lookup(kAlignTable, code, Align::Unknown); }
TabKind tab_kind_for(int32_t type) { return lookup(kTabTable, type, TabKind::Unknown); }

}  // namespace dxhost
