// File names taken apart the way this host needs them.
#pragma once

#include <string>

namespace dxhost {

// "dir/letter.dx" -> "letter.dx"; a name without '/' is its own base name.
std::string base_name(const std::string &path);
// "dir/letter.dx" -> "dir"; "letter.dx" -> "."; "/letter.dx" -> "/".
std::string directory_of(const std::string &path);

}  // namespace dxhost
