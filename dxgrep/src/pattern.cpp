#define PCRE2_CODE_UNIT_WIDTH 8
#include "pattern.h"

#include <pcre2.h>

#include <algorithm>
#include <cwctype>

namespace dxgrep {

struct Matcher::Compiled {
    pcre2_code *code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

namespace {

// Match data of each thread, one block reused for every match; PCRE2
// grows nothing while matching with it.
struct ThreadMatchData {
    pcre2_match_data *data = nullptr;
    ThreadMatchData() { data = pcre2_match_data_create(64, nullptr); }
    ~ThreadMatchData() { pcre2_match_data_free(data); }
};

pcre2_match_data *thread_match_data() {
    thread_local ThreadMatchData d;
    return d.data;
}

std::string pcre2_message(int code) {
    PCRE2_UCHAR buf[256];
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char *>(buf);
}

// The length of the UTF-8 character starting at `p` (1 for a stray byte).
size_t char_length(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// Every match of one compiled pattern, appended to `out`.
void matches_of(const pcre2_code *code, const std::string &text, std::vector<Match> *out,
                bool firstOnly) {
    pcre2_match_data *md = thread_match_data();
    const auto *subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const size_t length = text.size();
    size_t at = 0;
    uint32_t flags = 0;
    while (at <= length) {
        // A paragraph's text is UTF-8 by its making: PCRE2 need not check
        // the whole of it again at every match.
        int rc = pcre2_match(code, subject, length, at, flags | PCRE2_NO_UTF_CHECK, md, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!flags) break;
            // No non-empty match where the empty one was: one character on.
            flags = 0;
            if (at >= length) break;
            at += char_length(static_cast<unsigned char>(text[at]));
            continue;
        }
        if (rc < 0) break;  // a match limit: what was found stands
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
        if (ov[1] < ov[0]) break;  // \K tricks: a match that ends before it starts
        out->push_back({ov[0], ov[1]});
        if (firstOnly) return;
        at = ov[1];
        flags = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
}

}  // namespace

Matcher::Matcher() = default;
Matcher::~Matcher() = default;

std::string quote_pattern(const std::string &s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s) {
        if (std::string_view("\\^$.|?*+()[]{}-#/ ").find(c) != std::string_view::npos) {
            out.push_back('\\');
        } else if (c == '\0') {
            out += "\\x00";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool has_upper_case(const std::string &pattern) {
    for (size_t i = 0; i < pattern.size();) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c == '\\' && i + 1 < pattern.size()) {  // \W, \S, \D and the rest are no letters
            i += 2;
            continue;
        }
        size_t n = char_length(c);
        char32_t cp = c;
        if (n > 1 && i + n <= pattern.size()) {
            cp = c & (0x7F >> n);
            for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (pattern[i + k] & 0x3F);
        }
        if (std::iswupper(static_cast<wint_t>(cp))) return true;
        i += n;
    }
    return false;
}

bool Matcher::compile(const std::vector<PatternSource> &patterns, const PatternOptions &options,
                      std::string *error) {
    res_.clear();
    bool caseless = options.ignoreCase;
    if (options.smartCase) {
        caseless = true;
        for (const PatternSource &p : patterns)
            if (has_upper_case(p.text)) caseless = false;
    }
    pcre2_compile_context *cc = pcre2_compile_context_create(nullptr);
    if (options.word) pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_MATCH_WORD);
    const uint32_t flags = PCRE2_UTF | PCRE2_UCP | (caseless ? PCRE2_CASELESS : 0);

    auto compile_one = [&](const std::string &text, const std::string &origin) -> bool {
        int code = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code *re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                       flags, &code, &offset, cc);
        if (!re) {
            *error = "pattern '" + text + "'" + (origin.empty() ? "" : " (" + origin + ")") +
                     " is invalid at byte " + std::to_string(offset) + ": " + pcre2_message(code);
            return false;
        }
        pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);  // interpreted where there is no JIT
        auto c = std::make_unique<Compiled>();
        c->code = re;
        res_.push_back(std::move(c));
        return true;
    };

    bool ok = true;
    if (options.fixed && !patterns.empty()) {
        // Plain strings: one alternation of them all, each quoted.
        std::string all;
        for (const PatternSource &p : patterns) {
            if (!all.empty()) all += '|';
            all += quote_pattern(p.text);
        }
        ok = compile_one(all, "the fixed strings together");
    } else {
        // Each pattern on its own, so that a group number or an option in
        // one never reaches into another.
        for (const PatternSource &p : patterns)
            if (!(ok = compile_one(p.text, p.origin))) break;
    }
    pcre2_compile_context_free(cc);
    return ok;
}

void Matcher::find_all(const std::string &text, std::vector<Match> *out) const {
    out->clear();
    if (res_.size() == 1) {
        matches_of(res_[0]->code, text, out, false);
        return;
    }
    std::vector<Match> all;
    for (const auto &c : res_) matches_of(c->code, text, &all, false);
    // Leftmost first, the longest of those that start together; then none
    // that overlaps one kept.
    std::sort(all.begin(), all.end(), [](const Match &a, const Match &b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    size_t reach = 0;
    bool any = false;
    for (const Match &m : all) {
        if (any && (m.start < reach || (m.start == reach && m.start == m.end))) continue;
        out->push_back(m);
        reach = m.end;
        any = true;
    }
}

bool Matcher::any(const std::string &text) const {
    std::vector<Match> one;
    for (const auto &c : res_) {
        matches_of(c->code, text, &one, true);
        if (!one.empty()) return true;
    }
    return false;
}

}  // namespace dxgrep
