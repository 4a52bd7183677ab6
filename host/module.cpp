#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#ifndef DXCONV_INSTALL_LIBDIR
#define DXCONV_INSTALL_LIBDIR "lib"
#endif

namespace dxhost {

namespace {

constexpr const char *kSoname = "libdxfilter.so.1";
constexpr const char *kLinkName = "libdxfilter.so";

// The directory of the running program, or "" when it cannot be told.
std::string program_directory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

template <typename Fn>
Fn slot_as(const VwRtns &rtns, int slot) {
    return reinterpret_cast<Fn>(rtns.slot[slot]);
}

}  // namespace

Module::~Module() { unload(); }

void Module::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    entries_ = Entries{};
}

std::vector<std::string> Module::candidates() {
    std::vector<std::string> out;
    const std::string origin = program_directory();
    if (!origin.empty()) {
        for (const std::string &dir :
             {origin, origin + "/../lib", origin + "/../" DXCONV_INSTALL_LIBDIR}) {
            out.push_back(dir + "/" + kSoname);
            out.push_back(dir + "/" + kLinkName);
        }
    }
    out.emplace_back(kSoname);  // the dynamic loader's own search
    return out;
}

bool Module::load_default() {
    std::string tried;
    for (const std::string &c : candidates()) {
        if (c.find('/') != std::string::npos && access(c.c_str(), F_OK) != 0) continue;
        if (load(c)) return true;
        tried += (tried.empty() ? "" : "; ") + error_;
    }
    error_ = tried.empty() ? "cannot find libdxfilter.so (use --module or DXCONV_MODULE)" : tried;
    return false;
}

bool Module::load(const std::string &path) {
    unload();
    error_.clear();
    // RTLD_LOCAL: the module's names stay out of the program's namespace;
    // the host reaches it through the entry table only.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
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
        if (!rtns.slot[s]) {
            error_ = path + ": entry table slot " + std::to_string(s) + " is empty";
            dlclose(h);
            return false;
        }
    }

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
    const bool haveDate = entries_.getInfo(date, 8, nullptr) == 1;
    const bool haveTime = entries_.getInfo(time, 9, nullptr) == 1;
    const bool haveConstant = entries_.getInfo(&constant, 12, nullptr) == 1;
    date[sizeof date - 1] = time[sizeof time - 1] = '\0';
    std::string out;
    if (haveDate || haveTime)
        out = std::string("built ") + (haveDate ? date : "") + (haveDate && haveTime ? " " : "") +
              (haveTime ? time : "");
    if (haveConstant) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", constant);
        out += (out.empty() ? "" : ", ") + std::string("version constant ") + hex;
    }
    return out.empty() ? "no version answer" : out;
}

}  // namespace dxhost
