// The patterns of a search, compiled once by PCRE2 (with its JIT where the
// machine has one) and matched against a paragraph's text.  PCRE2 is used
// rather than a hand-written matcher: the Perl syntax users already type,
// Unicode case folding, and a JIT that makes the common literal or simple
// pattern about as fast as a plain byte search.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dxgrep {

struct PatternOptions {
    bool fixed = false;       // -F: the patterns are plain strings
    bool ignoreCase = false;  // -i
    bool smartCase = false;   // -S: -i unless a pattern holds an upper-case letter
    bool word = false;        // -w: a match must stand between word boundaries
};

// One pattern and where it came from, for messages: "" for the command
// line, "FILE line N" for -f.
struct PatternSource {
    std::string text;
    std::string origin;
};

struct Match {
    size_t start = 0, end = 0;  // bytes of the text
};

class Matcher {
  public:
    Matcher();
    ~Matcher();
    Matcher(const Matcher &) = delete;
    Matcher &operator=(const Matcher &) = delete;

    // Compiles the patterns.  False with *error saying which pattern is
    // wrong, where (the byte offset in it that PCRE2 stopped at) and why.
    bool compile(const std::vector<PatternSource> &patterns, const PatternOptions &options,
                 std::string *error);

    // Every match in `text`, left to right, none overlapping; an empty
    // match is kept only where no other match starts.  With no patterns at
    // all (an empty -f file) nothing matches.  Safe to call from several
    // threads at once: each thread has its own match data.
    void find_all(const std::string &text, std::vector<Match> *out) const;
    // Whether `text` holds a match at all.
    bool any(const std::string &text) const;

  private:
    struct Compiled;
    std::vector<std::unique_ptr<Compiled>> res_;
};

// `s` with every character that means something to PCRE2 escaped.
std::string quote_pattern(const std::string &s);
// Whether a pattern holds an upper-case letter, for -S.
bool has_upper_case(const std::string &pattern);

}  // namespace dxgrep
