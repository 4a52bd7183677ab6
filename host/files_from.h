// The list of inputs read from a file (--files-from), one name a line or,
// with -0, names ended by NUL bytes (as find -print0 writes them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dxhost {

// Splits `text` into names at '\n' (or at NUL with nulSeparated).  Names
// are kept byte for byte (spaces, a carriage return, anything but the
// separator); empty names are dropped.
std::vector<std::string> split_names(std::string_view text, bool nulSeparated);

// Reads the list from `path` ("-" for standard input) and appends its names
// to *names.  False, with *error set, when it cannot be read.
bool read_files_from(const std::string &path, bool nulSeparated, std::vector<std::string> *names,
                     std::string *error);

}  // namespace dxhost
