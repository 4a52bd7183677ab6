/*
 * Loads a filter module with dlopen, asks its VwGetRtns to fill a table of slots, and copies those
 * slots into typed pointers for the host to call. A load first drops the module held before and
 * publishes the new handle, entries and path together once each check has passed. A failure
 * therefore leaves the object unloaded, with the reason in error_.
 */
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace dxhost {

namespace {

// The cast checks nothing: Fn has to match the signature the module uses for that slot.
template <typename Fn>
Fn slot_as(const VwRtns &rtns, int slot) {
    return reinterpret_cast<Fn>(rtns.slot[slot]);
}

}  // namespace

Module::~Module() { unload(); }

// The entries point into the library, so they are cleared along with the handle. Safe to repeat,
// as a null handle is skipped.
void Module::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    entries_ = Entries{};
}

bool Module::load_first(const std::vector<std::string> &candidates, bool passOverMissing,
                        const std::string &noneFound) {
    std::string tried;
    for (const std::string &c : candidates) {
        // Only names with a '/' can be checked on disk; a bare name is left to the loader's search
        // and is always tried.
        if (passOverMissing && c.find('/') != std::string::npos && access(c.c_str(), F_OK) != 0)
            continue;
        if (load(c)) return true;
        // load() clears error_ on each call, so the reasons are gathered here, joined as "first;
        // second".
        tried += (tried.empty() ? "" : "; ") + error_;
    }
    error_ = tried.empty() ? noneFound : tried;
    return false;
}

bool Module::load(const std::string &path) {
    unload();
    error_.clear();
    // RTLD_LOCAL: the module's names stay out of the program's namespace;
    // the host reaches it through the entry table only.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror() may return null, which must not be assigned to a string.
        const char *why = dlerror();
        error_ = why ? why : ("cannot load " + path);
        return false;
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(h, "VwGetRtns"));
    if (!getRtns) {
        error_ = path + ": not a filter module (no VwGetRtns)";
        dlclose(h);
        return false;
    }

    // Zeroed first, so a slot the module does not fill stays null and is caught by the check
    // below.
    VwRtns rtns{};
    getRtns(&rtns, kHostVersion);

    Entries e;
    e.streamOpen = slot_as<VwStreamOpenFn>(rtns, VW_SLOT_STREAM_OPEN);
    e.streamSection = slot_as<VwStreamSectionFn>(rtns, VW_SLOT_STREAM_SECTION);
    e.streamRead = slot_as<VwStreamReadFn>(rtns, VW_SLOT_STREAM_READ);
    e.streamTell = slot_as<VwStreamTellFn>(rtns, VW_SLOT_STREAM_TELL);
    e.streamSeek = slot_as<VwStreamSeekFn>(rtns, VW_SLOT_STREAM_SEEK);
    e.getInfo = slot_as<VwGetInfoFn>(rtns, VW_SLOT_GET_INFO);
    e.getData = slot_as<VwGetDataFn>(rtns, VW_SLOT_GET_DATA);
    e.setData = slot_as<VwSetDataFn>(rtns, VW_SLOT_SET_DATA);
    e.localUp = slot_as<VwLocalUpFn>(rtns, VW_SLOT_LOCAL_UP);
    e.localDown = slot_as<VwLocalDownFn>(rtns, VW_SLOT_LOCAL_DOWN);
    e.allocProc = slot_as<VwAllocProcFn>(rtns, VW_SLOT_ALLOC_PROC);
    e.freeProc = slot_as<VwFreeProcFn>(rtns, VW_SLOT_FREE_PROC);
    e.setUser = slot_as<VwSetUserFn>(rtns, VW_SLOT_SET_USER);
    e.setSoRtn = slot_as<VwSetSoRtnFn>(rtns, VW_SLOT_SET_SO_RTN);
    e.streamClose = slot_as<VwStreamCloseFn>(rtns, VW_SLOT_STREAM_CLOSE);

    // Slots 0 to 14 are the ones a host drives a document with; a module
    // that leaves one of them empty cannot be used.
    for (int s = VW_SLOT_STREAM_OPEN; s <= VW_SLOT_STREAM_CLOSE; ++s) {
        // Tested on the raw table, where a loop can reach each slot by number and name it in the
        // error.
        if (!rtns.slot[s]) {
            error_ = path + ": entry table slot " + std::to_string(s) + " is empty";
            dlclose(h);
            return false;
        }
    }

    // From here the object owns the handle, and unload() closes it.
    handle_ = h;
    entries_ = e;
    path_ = path;
    return true;
}

std::string Module::version_answer() const {
    if (!handle_) return {};
    // Ids 8 and 9: the build's date and time as strings; 12: the module's
    // fixed 32-bit constant.
    char date[16] = {}, time[16] = {};
    uint32_t constant = 0;
    // An answer counts only when the call returns 1; the three are independent, so a module may
    // give some and not others.
    const bool haveDate = entries_.getInfo(date, 8, nullptr) == 1;
    const bool haveTime = entries_.getInfo(time, 9, nullptr) == 1;
    const bool haveConstant = entries_.getInfo(&constant, 12, nullptr) == 1;
    // Ends both strings even if the module filled all 16 bytes.
    date[sizeof date - 1] = time[sizeof time - 1] = '\0';
    std::string out;
    if (haveDate || haveTime)
        out = std::string("built ") + (haveDate ? date : "") + (haveDate && haveTime ? " " : "") +
              (haveTime ? time : "");
    if (haveConstant) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", constant);
        // With no date or time the text starts at "version constant", without the comma.
        out += (out.empty() ? "" : ", ") + std::string("version constant ") + hex;
    }
    return out.empty() ? "no version answer" : out;
}

}  // namespace dxhost
