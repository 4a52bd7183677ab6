#include "writers/office_common.h"

namespace dxconv {

std::string titleOf(const dxhost::DocumentInfo &info) {
    return info.baseName.empty() ? std::string("document") : info.baseName;
}

int32_t officeRightMargin(const PageGeometry &g) {
    return g.marginRight - dxhost::kTwipsPerColumn / 2;
}

void writePackage(const ZipPackage &zip, std::ostream &out) {
    std::string bytes, error;
    if (!zip.build(&bytes, &error)) {
        out.setstate(std::ios::badbit);
        return;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace dxconv
