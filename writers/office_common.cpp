/*
 * Small shared helpers for the office writers: title fallback, tab kind lookup and narrowed right
 * margin.
 */
#include "writers/office_common.h"

namespace dxconv {

std::string title_of(const dxhost::DocumentInfo &info) {
    return info.baseName.empty() ? std::string("document") : info.baseName;
}

const TabKindName &tab_kind_name(dxhost::TabKind k) {
    for (const TabKindName &row : kTabKindNames)
        if (row.kind == k) return row;
    // Relies on the left stop staying the table's first row.
    return kTabKindNames[0];
}

int32_t office_right_margin(const PageGeometry &g) {
    return g.marginRight - dxhost::kTwipsPerColumn / 2;
}

}  // namespace dxconv
