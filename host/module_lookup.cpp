/*
 * Builds the ordered list of module names a host tries and passes it to Module::load_first.
 * choose_module settles between a single named module and the search list, and records which it
 * was; load_module turns that record into the rule for missing files. The environment is read
 * afresh on each call.
 */
#include "host/module_lookup.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifndef DXCONV_INSTALL_LIBDIR
#define DXCONV_INSTALL_LIBDIR "lib"
#endif

namespace dxhost {

namespace {

constexpr const char *kSoname = "libdxfilter.so.1";
constexpr const char *kLinkName = "libdxfilter.so";

std::string variable(const char *name) {
    const char *v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// The directory of the running program, or "" when it cannot be told.
std::string program_directory() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the string is built from the returned length.
    if (n <= 0) return {};
    const std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::string module_named_by_environment() {
    std::string named = variable(kModuleVariable);
    // A variable set to "" counts as unset, so the alias is consulted then too.
    return named.empty() ? variable(kModuleVariableAlias) : named;
}

std::vector<std::string> module_search(const std::string &origin,
                                       const std::vector<std::string> &libraryDirs) {
    std::vector<std::string> out;
    if (!origin.empty()) {
        std::vector<std::string> dirs{origin};
        // With origin "/opt/bin", "../lib" becomes "/opt/bin/../lib" while "/usr/lib" stays as it
        // is; an empty entry is dropped.
        for (const std::string &d : libraryDirs)
            if (!d.empty()) dirs.push_back(d.front() == '/' ? d : origin + "/" + d);
        for (const std::string &dir : dirs) {
            out.push_back(dir + "/" + kSoname);
            out.push_back(dir + "/" + kLinkName);
        }
    }
    out.emplace_back(kSoname);  // the dynamic loader's own search
    return out;
}

std::vector<std::string> program_module_search() {
    return module_search(program_directory(), {"../lib", "../" DXCONV_INSTALL_LIBDIR});
}

ModuleChoice choose_module(const std::string &given, std::vector<std::string> search) {
    // A named module is the only candidate, so its failure never falls back to the search.
    if (!given.empty()) return {{given}, true};
    const std::string named = module_named_by_environment();
    if (!named.empty()) return {{named}, true};
    return {std::move(search), false};
}

bool load_module(Module &module, const ModuleChoice &choice, const std::string &howToName) {
    // A named file that does not exist is still tried, so the error carries the loader's own
    // reason for that name.
    return module.load_first(choice.candidates, !choice.named,
                             "cannot find libdxfilter.so (" + howToName + ")");
}

}  // namespace dxhost
