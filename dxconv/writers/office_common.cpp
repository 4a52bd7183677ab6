#include "writers/office_common.h"

namespace dxconv {

std::string titleOf(const dxhost::DocumentInfo &info) {
    return info.baseName.empty() ? std::string("document") : info.baseName;
}

int32_t officeRightMargin(const PageGeometry &g) {
    return g.marginRight - dxhost::kTwipsPerColumn / 2;
}

void writePackage(ZipPackage &zip, std::ostream &out) {
    std::string error;
    if (!zip.write(out, &error))
        out.setstate(std::ios::badbit);
}

} // namespace dxconv
