// File names taken apart the way this host needs them.
#pragma once

#include <string>

namespace dxhost {

// "dir/letter.dx" -> "letter.dx"; a name without '/' is its own base name.
std::string base_name(const std::string &path);
// "dir/letter.dx" -> "dir"; "letter.dx" -> "."; "/letter.dx" -> "/".
std::string directory_of(const std::string &path);

// A file name for a line of text (a message, --identify's lines): control
// characters and the backslash as C escapes (\n, \t, \x1b, \\) and every
// byte that is not part of valid UTF-8 as \xNN, so
// that one name is one line and its bytes can be told from the line.
std::string shown_name(const std::string &path);

}  // namespace dxhost
