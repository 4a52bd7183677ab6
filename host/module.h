// The filter module as a host sees it: a shared library loaded at run time,
// reached only through VwGetRtns and the entry table it fills.
#pragma once

#include <dxfilter/dxfilter.h>

#include <string>
#include <vector>

namespace dxhost {

// The entries a host calls, typed.  Filled from the entry table once the
// module is loaded; read-only afterwards, so one Module serves any number of
// documents on any number of threads.
struct Entries {
    VwStreamOpenFn streamOpen = nullptr;
    VwStreamSectionFn streamSection = nullptr;
    VwStreamReadFn streamRead = nullptr;
    VwStreamTellFn streamTell = nullptr;
    VwStreamSeekFn streamSeek = nullptr;
    VwGetInfoFn getInfo = nullptr;
    VwGetDataFn getData = nullptr;
    VwSetDataFn setData = nullptr;
    VwLocalUpFn localUp = nullptr;
    VwLocalDownFn localDown = nullptr;
    VwAllocProcFn allocProc = nullptr;
    VwFreeProcFn freeProc = nullptr;
    VwSetUserFn setUser = nullptr;
    VwSetSoRtnFn setSoRtn = nullptr;
    VwStreamCloseFn streamClose = nullptr;
};

class Module {
  public:
    // The interface version this host announces to VwGetRtns.
    static constexpr uint16_t kHostVersion = 19;

    Module() = default;
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    // Loads the module at `path` (a file name with a '/' is taken as it is;
    // a bare name goes through the dynamic loader's search).  On failure
    // returns false and error() says why.
    bool load(const std::string &path);

    // Loads the first of `candidates` that loads; with `passOverMissing`,
    // file names that do not exist are not tried.  When none loads,
    // error() lists what each tried said, or is `noneFound` when nothing
    // was tried.  Which candidates a host tries is module_lookup.h's.
    bool load_first(const std::vector<std::string> &candidates, bool passOverMissing,
                    const std::string &noneFound);

    bool loaded() const { return handle_ != nullptr; }
    const Entries &entries() const { return entries_; }
    const std::string &path() const { return path_; }
    // What the loaded module says of its own version (VwGetInfo ids 8, 9
    // and 12), e.g. "built Oct 12 1995 16:51:02, version constant 0x...".
    std::string version_answer() const;
    const std::string &error() const { return error_; }

  private:
    void unload();

    void *handle_ = nullptr;
    Entries entries_;
    std::string path_;
    std::string error_;
};

}  // namespace dxhost
