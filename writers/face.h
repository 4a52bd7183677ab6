// The one fixed-pitch face of every format that names or embeds a face:
// DejaVu Sans Mono, which has a true bold, italic and bold italic and sets
// ten characters to the inch at 12 points (its advance is 0.602 em).  The
// PDF embeds it; RTF, DOCX, ODT and HTML name it, with the fallbacks below
// for a reader that lacks it (faces of the same advance, each with its
// own italic).
#pragma once

namespace dxconv {

inline constexpr const char *kFace = "DejaVu Sans Mono";
inline constexpr const char *kFaceFallbacks[] = {"Liberation Mono", "Courier New"};

}  // namespace dxconv
