/*
 * Finds the filter library, loads it and takes its functions from a table the library fills in.
 * loadDefault() tries the paths of candidates() in order through load(), which accepts a library
 * only when the slots it needs are filled. handle_ and entries_ are set together at that point and
 * cleared together by unload(). A failed load leaves no module loaded, even if one was before, and
 * puts the reason in error_.
 */
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#ifndef DXCONV_INSTALL_LIBDIR
// Joined to other string literals in candidates(), so a build that sets it must give a quoted
// string, taken relative to the parent of the program's directory.
#define DXCONV_INSTALL_LIBDIR "lib"
#endif

namespace dxhost {

namespace {

constexpr const char *kSoname = "libdxfilter.so.1";
constexpr const char *kLinkName = "libdxfilter.so";

// The directory of the running program, or "" when it cannot be told.
std::string programDirectory() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so the text is built from the length it returns.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

template <typename Fn> Fn slotAs(const VwRtns &rtns, int slot) {
    return reinterpret_cast<Fn>(rtns.slot[slot]);
}

} // namespace

Module::~Module() { unload(); }

void Module::unload() {
    if (handle_)
        dlclose(handle_);
    // Cleared so that a second unload() does nothing. Function pointers copied from entries_
    // earlier must not be called after dlclose, which may unmap their code.
    handle_ = nullptr;
    entries_ = Entries{};
}

std::vector<std::string> Module::candidates() {
    std::vector<std::string> out;
    const std::string origin = programDirectory();
    if (!origin.empty()) {
        // For a program in /opt/x/bin the first path is /opt/x/bin/libdxfilter.so.1; in each
        // directory the versioned name comes before the plain one.
        for (const std::string &dir :
             {origin, origin + "/../lib", origin + "/../" DXCONV_INSTALL_LIBDIR}) {
            out.push_back(dir + "/" + kSoname);
            out.push_back(dir + "/" + kLinkName);
        }
    }
    out.emplace_back(kSoname); // the dynamic loader's own search
    return out;
}

bool Module::loadDefault() {
    std::string tried;
    for (const std::string &c : candidates()) {
        // Absent files are passed over, so the error tells only of those that failed to load. The
        // bare name has no slash and goes to the loader's search unchecked.
        if (c.find('/') != std::string::npos && access(c.c_str(), F_OK) != 0)
            continue;
        if (load(c))
            return true;
        // load() clears error_ on every try, so the reasons are gathered here.
        tried += (tried.empty() ? "" : "; ") + error_;
    }
    error_ = tried.empty() ? "cannot find libdxfilter.so (use --module or DXCONV_MODULE)"
                           : tried;
    return false;
}

bool Module::load(const std::string &path) {
    unload();
    error_.clear();
    // RTLD_LOCAL: the module's names stay out of the program's namespace;
    // the host reaches it through the entry table only.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // Read once: dlerror clears the message it returns, so a second call would give null.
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

    // Zeroed first, so that a slot the module leaves alone reads as null in the check below.
    VwRtns rtns{};
    getRtns(&rtns, kHostVersion);

    Entries e;
    e.streamOpen = slotAs<VwStreamOpenFn>(rtns, VW_SLOT_STREAM_OPEN);
    e.streamSection = slotAs<VwStreamSectionFn>(rtns, VW_SLOT_STREAM_SECTION);
    e.streamRead = slotAs<VwStreamReadFn>(rtns, VW_SLOT_STREAM_READ);
    e.streamTell = slotAs<VwStreamTellFn>(rtns, VW_SLOT_STREAM_TELL);
    e.streamSeek = slotAs<VwStreamSeekFn>(rtns, VW_SLOT_STREAM_SEEK);
    e.getInfo = slotAs<VwGetInfoFn>(rtns, VW_SLOT_GET_INFO);
    e.getData = slotAs<VwGetDataFn>(rtns, VW_SLOT_GET_DATA);
    e.setData = slotAs<VwSetDataFn>(rtns, VW_SLOT_SET_DATA);
    e.localUp = slotAs<VwLocalUpFn>(rtns, VW_SLOT_LOCAL_UP);
    e.localDown = slotAs<VwLocalDownFn>(rtns, VW_SLOT_LOCAL_DOWN);
    e.allocProc = slotAs<VwAllocProcFn>(rtns, VW_SLOT_ALLOC_PROC);
    e.freeProc = slotAs<VwFreeProcFn>(rtns, VW_SLOT_FREE_PROC);
    e.setUser = slotAs<VwSetUserFn>(rtns, VW_SLOT_SET_USER);
    e.setSoRtn = slotAs<VwSetSoRtnFn>(rtns, VW_SLOT_SET_SO_RTN);
    e.streamClose = slotAs<VwStreamCloseFn>(rtns, VW_SLOT_STREAM_CLOSE);

    // Slots 0 to 14 are the ones a host drives a document with; a module
    // that leaves one of them empty cannot be used.
    for (int s = VW_SLOT_STREAM_OPEN; s <= VW_SLOT_STREAM_CLOSE; ++s) {
        if (!rtns.slot[s]) {
            error_ = path + ": entry table slot " + std::to_string(s) + " is empty";
            dlclose(h);
            return false;
        }
    }

    handle_ = h;
    // Stored only after every check has passed, so entries_ never holds a partly filled table.
    entries_ = e;
    path_ = path;
    return true;
}

std::string Module::versionAnswer() const {
    if (!handle_)
        return {};
    // Ids 8 and 9: the build's date and time as strings; 12: the module's
    // fixed 32-bit constant.
    char date[16] = {}, time[16] = {};
    uint32_t constant = 0;
    const bool haveDate = entries_.getInfo(date, 8, nullptr) == 1;
    const bool haveTime = entries_.getInfo(time, 9, nullptr) == 1;
    const bool haveConstant = entries_.getInfo(&constant, 12, nullptr) == 1;
    // Ends both strings even if an answer fills all 16 bytes.
    date[sizeof date - 1] = time[sizeof time - 1] = '\0';
    std::string out;
    if (haveDate || haveTime)
        out = std::string("built ") + (haveDate ? date : "") + (haveDate && haveTime ? " " : "") +
              (haveTime ? time : "");
    if (haveConstant) {
        char hex[16];
        // A constant of 42 is written as 0x0000002A: ten characters and the terminator, which fit
        // in hex.
        std::snprintf(hex, sizeof hex, "0x%08X", constant);
        out += (out.empty() ? "" : ", ") + std::string("version constant ") + hex;
    }
    return out.empty() ? "no version answer" : out;
}

} // namespace dxhost
