// Thin operations on host block files.
#include <cstring>

#include "dxfilter/dxfilter.h"
#include "stream/host_file.h"

namespace {

// The part of a name after its last '\', '/' or ':', or the whole name.
const char *base_name(const char *name) {
    const char *base = name;
    for (const char *c = name; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') base = c + 1;
    return base;
}

// A host that answers success without storing a usable handle has not
// opened anything: that counts as a failure.
bool host_open(HostFile parent, HostFile *out, int32_t code, const void *what) {
    *out = nullptr;
    if (parent->open == nullptr || parent->open(out, code, what, 1) != 0) return false;
    return *out != nullptr && *out != VW_BAD_HOSTFILE;
}

bool usable(HostFile f) { return f != nullptr && f != VW_BAD_HOSTFILE; }

}  // namespace

extern "C" {

HostFile VwBlockOpen(HostFile parent, const char *name, int16_t /*value*/) {
    if (!usable(parent) || name == nullptr || name[0] == '\0') return VW_BAD_HOSTFILE;

    HostFile opened = nullptr;
    if (host_open(parent, &opened, 1, name)) return opened;

    // Not found as named: look for the base name beside the parent.  A base
    // name that does not fit the 255 characters of the sibling record fails
    // the open: cutting it short would open another file than the one named.
    const char *base = base_name(name);
    const size_t len = std::strlen(base);
    SiblingSpec sibling{};
    if (len >= sizeof sibling.name) return VW_BAD_HOSTFILE;
    sibling.parent = parent;
    std::memcpy(sibling.name, base, len + 1);

    if (host_open(parent, &opened, 9, &sibling)) return opened;
    return VW_BAD_HOSTFILE;
}

int32_t VwBlockRead(HostFile f, void *dest, uint16_t wanted, uint16_t *count) {
    uint32_t got = 0;
    const bool ok =
        usable(f) && (dest != nullptr || wanted == 0) && dx::host_read(f, dest, wanted, &got);
    // A host that reports more than was asked is not believed beyond it.
    if (got > wanted) got = wanted;
    if (count != nullptr) *count = ok ? static_cast<uint16_t>(got) : 0;
    return ok ? 0 : -1;
}

int32_t VwBlockSeek(HostFile f, int32_t offset, uint16_t whence) {
    return usable(f) && dx::host_seek(f, whence, offset) ? 0 : -1;
}

uint32_t VwBlockTell(HostFile f) {
    uint32_t pos = 0;
    if (!usable(f) || !dx::host_tell(f, &pos)) return 0xFFFFFFFFu;
    return pos;
}

int32_t VwBlockClose(HostFile f) {
    if (usable(f) && f->close != nullptr) f->close(f);
    return 0;
}

}  // extern "C"
