/*
 * Small helpers on document titles, tab kind names, the right margin and writing the zip package.
 */
#include "writers/office_common.h"

namespace dxconv {

std::string titleOf(const dxhost::DocumentInfo &info) {
    return info.baseName.empty() ? std::string("document") : info.baseName;
}

const TabKindName &tabKindName(dxhost::TabKind k) {
    for (const TabKindName &row : kTabKindNames)
        if (row.kind == k)
            return row;
    // A kind without a row gets the first one, so the reference is always valid.
    return kTabKindNames[0];
}

int32_t officeRightMargin(const PageGeometry &g) {
    return g.marginRight - dxhost::kTwipsPerColumn / 2;
}

void writePackage(ZipPackage &zip, std::ostream &out) {
    // The message is dropped; callers see failure as badbit on the stream.
    std::string error;
    if (!zip.write(out, &error))
        out.setstate(std::ios::badbit);
}

} // namespace dxconv
