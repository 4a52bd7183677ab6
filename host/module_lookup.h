// Where every host finds the filter module: the one rule dxconv, dxview and
// the Python extension share.
//
// A module named by the host's option is loaded alone; else the module
// named by $DXFILTER_MODULE ($DXCONV_MODULE, its older name, is still read
// when the new one is unset or empty) is loaded alone; else the search:
// the versioned name and the link name in the host's own directory and in
// each of its library directories, then the dynamic loader's own search
// for the versioned name.
#pragma once

#include "host/module.h"

#include <string>
#include <vector>

namespace dxhost {

inline constexpr const char *kModuleVariable = "DXFILTER_MODULE";
inline constexpr const char *kModuleVariableAlias = "DXCONV_MODULE";

// The module the environment names, or "" when neither variable is set
// to something.
std::string module_named_by_environment();

// The search when nothing names a module.  `origin` is the host's own
// directory ("" when it cannot be told: only the loader's search is left);
// each of `libraryDirs` is taken from `origin` unless it is absolute.
std::vector<std::string> module_search(const std::string &origin,
                                       const std::vector<std::string> &libraryDirs);

// The search of a program: its directory, ../lib and the installation's
// library directory beside it.
std::vector<std::string> program_module_search();

// What a host tries, in order.  `named`: a module the option or the
// environment named, tried as it is; otherwise search entries that do not
// exist are passed over.
struct ModuleChoice {
    std::vector<std::string> candidates;
    bool named = false;
};

// `given` (the host's option, "" for none), else the environment, else
// `search`.
ModuleChoice choose_module(const std::string &given, std::vector<std::string> search);

// How a program's user names a module.
inline const std::string kProgramModuleHint = std::string("use --module or ") + kModuleVariable;

// Loads the first candidate that loads.  On failure `module.error()` says
// what was tried, or that nothing was found and `howToName` a module.
bool load_module(Module &module, const ModuleChoice &choice,
                 const std::string &howToName = kProgramModuleHint);

}  // namespace dxhost
