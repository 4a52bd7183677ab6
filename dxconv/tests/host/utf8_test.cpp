// Names made well formed for UTF-8 and RTF outputs.
#include "host/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, IllFormedBytesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain.dx", "plain.dx"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},            // well formed stays
        {"\xF0\x9F\x93\x84", "\xF0\x9F\x93\x84"},  // four bytes
        {"a\xFF"
         "b",
         "a" + r + "b"},                      // a byte no sequence starts with
        {"\xC3", r},                          // cut short
        {"\xC3(", r + "("},                   // not continued
        {"\xC0\xAF", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\x80"
         "x",
         r + "x"},  // a lone continuation
    };
    for (const Case &c : cases) EXPECT_EQ(dxhost::valid_utf8(c.in), c.out) << c.in;
}

TEST(Utf8, RtfTextIsAsciiWithUnicodeEscapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"letter.dx", "letter.dx"},
        {"a\\b{c}", "a\\\\b\\{c\\}"},
        {"caf\xC3\xA9", "caf\\u233?"},
        {"\xE2\x82\xAC", "\\u8364?"},  // above 0x7FFF: negative
        {"\xEF\xBF\xBD", "\\u-3?"},
        {"\xF0\x9F\x93\x84", "\\u-10179?\\u-9020?"},  // a surrogate pair
        {"x\xFFy", "x\\u-3?y"},                       // not UTF-8
        {"tab\there", "tab\\u9?here"},                // a control character
    };
    for (const Case &c : cases) EXPECT_EQ(dxhost::rtf_escaped(c.in), c.out) << c.in;
}
