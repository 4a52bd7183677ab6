// Text that is well formed whatever the bytes it comes from: a file name
// need not be UTF-8, and an output that claims UTF-8 (HTML, JSON) or ASCII
// (RTF) must not carry it raw.
#pragma once

#include <string>
#include <string_view>

namespace dxhost {

// The character of the UTF-8 sequence at `s[i]`, with i moved past it; an
// ill-formed sequence (as valid_utf8 judges it) is U+FFFD and moves i by one
// byte.
char32_t next_code_point(std::string_view s, size_t &i);

// `bytes` as valid UTF-8: every byte that does not belong to a well-formed
// sequence (overlong forms, surrogates and values past U+10FFFF included)
// becomes U+FFFD.
std::string valid_utf8(std::string_view bytes);

// `bytes` read as UTF-8 (as valid_utf8 repairs it) for an RTF group: ASCII
// as it is with "\", "{" and "}" escaped, every other character as \uN?
// (N its UTF-16 units as signed 16-bit numbers, "?" the fallback that \uc1
// skips).
std::string rtf_escaped(std::string_view bytes);

}  // namespace dxhost
