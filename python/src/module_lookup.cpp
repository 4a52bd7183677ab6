// Finding libdxfilter.so from inside the extension: the caller sets nothing
// up, in the build tree or in an installation.
#include "dxpy.h"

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

constexpr const char *kSoname = "libdxfilter.so.1";
constexpr const char *kLinkName = "libdxfilter.so";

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

}  // namespace

std::vector<std::string> module_candidates() {
    const char *env = std::getenv("DXCONV_MODULE");
    if (env && *env) return {env};
    std::vector<std::string> out;
    const std::string here = extension_directory();
    if (!here.empty()) {
        std::vector<std::string> dirs{here};
        for (const std::string &rel : relative_library_directories())
            dirs.push_back(rel.front() == '/' ? rel : here + "/" + rel);
        for (const std::string &dir : dirs) {
            out.push_back(dir + "/" + kSoname);
            out.push_back(dir + "/" + kLinkName);
        }
    }
    out.emplace_back(kSoname);  // the dynamic loader's own search
    return out;
}

const dxhost::Module &filter_module() {
    if (gModule) return *gModule;
    auto m = std::make_unique<dxhost::Module>();
    std::string tried;
    const std::vector<std::string> candidates = module_candidates();
    const bool chosen = candidates.size() == 1 && candidates[0] != kSoname;
    for (const std::string &c : candidates) {
        if (!chosen && c.find('/') != std::string::npos && access(c.c_str(), F_OK) != 0) continue;
        if (m->load(c)) {
            gModule = std::move(m);
            return *gModule;
        }
        tried += (tried.empty() ? "" : "; ") + m->error();
    }
    raise_dx_error(
        "cannot load the filter module: " +
            (tried.empty() ? std::string("libdxfilter.so not found (set DXCONV_MODULE)") : tried),
        "");
}

}  // namespace dxpy
