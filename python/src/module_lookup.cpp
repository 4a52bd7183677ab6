// Finding libdxfilter.so from inside the extension: the caller sets nothing
// up, in the build tree or in an installation.
#include "dxpy.h"

#include "host/module_lookup.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

// Library directories relative to the extension's directory, ':'-separated
// (the build tree's and the installation's), fixed at build time.
#ifndef DXFILTER_PY_LIBDIRS
#define DXFILTER_PY_LIBDIRS ""
#endif

namespace dxpy {

namespace {

// The directory of the file this extension was loaded from.
std::string extension_directory() {
    Dl_info di{};
    if (!dladdr(reinterpret_cast<void *>(&extension_directory), &di) || !di.dli_fname) return {};
    std::string file = di.dli_fname;
    auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::vector<std::string> relative_library_directories() {
    std::vector<std::string> out;
    std::string all = DXFILTER_PY_LIBDIRS;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        if (end > at) out.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::unique_ptr<dxhost::Module> gModule;  // lives as long as the process

dxhost::ModuleChoice module_choice() {
    return dxhost::choose_module(
        "", dxhost::module_search(extension_directory(), relative_library_directories()));
}

}  // namespace

std::vector<std::string> module_candidates() { return module_choice().candidates; }

const dxhost::Module &filter_module() {
    if (gModule) return *gModule;
    auto m = std::make_unique<dxhost::Module>();
    if (!dxhost::load_module(*m, module_choice(), std::string("set ") + dxhost::kModuleVariable))
        raise_dx_error("cannot load the filter module: " + m->error(), "");
    gModule = std::move(m);
    return *gModule;
}

}  // namespace dxpy
