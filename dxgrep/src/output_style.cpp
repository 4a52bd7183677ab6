/*
 * Turns search results into bytes appended to a caller's string, either as grep-like text or as
 * JSON objects, one to a line. Text lines are a prefix followed by the line's text, with
 * put_colored() adding the escape codes. In JSON, line() opens the file's record through
 * json_begin() when the first line comes, and end() closes it only if it was opened, so end() must
 * follow the last line.
 */
#include "output_style.h"

#include "host/json.h"
#include "host/utf8.h"

#include <cstdio>

namespace dxgrep {

namespace {

// The colours grep and its kin use: the name magenta, the numbers green,
// the separators cyan, a match bold red.
constexpr const char *kPathColor = "35";
constexpr const char *kNumberColor = "32";
constexpr const char *kSeparatorColor = "36";
constexpr const char *kMatchColor = "1;31";

}  // namespace

// The times are summed like the counts, so the total for searches that ran side by side can exceed
// the time that passed.
void SearchStats::add(const SearchStats &s) {
    searches += s.searches;
    searchesWithMatch += s.searchesWithMatch;
    bytesSearched += s.bytesSearched;
    bytesPrinted += s.bytesPrinted;
    matchedLines += s.matchedLines;
    matches += s.matches;
    nanos += s.nanos;
}

std::string json_path(const std::string &path) {
    std::string out = "\"path\":{\"text\":" + dxhost::json_string(path) + "}";
    dxhost::append_json_path_bytes(out, "path", path);
    return out;
}

// secs and nanos split the time exactly, while human is rounded to microseconds: 1999999999 gives
// secs 1 and nanos 999999999, but "2.000000s".
std::string json_elapsed(uint64_t nanos) {
    char human[48];
    std::snprintf(human, sizeof human, "%.6fs", static_cast<double>(nanos) / 1e9);
    return "{\"secs\":" + std::to_string(nanos / 1000000000) +
           ",\"nanos\":" + std::to_string(nanos % 1000000000) + ",\"human\":\"" + human + "\"}";
}

std::string json_stats(const SearchStats &s) {
    return "{\"elapsed\":" + json_elapsed(s.nanos) + ",\"searches\":" + std::to_string(s.searches) +
           ",\"searches_with_match\":" + std::to_string(s.searchesWithMatch) +
           ",\"bytes_searched\":" + std::to_string(s.bytesSearched) +
           ",\"bytes_printed\":" + std::to_string(s.bytesPrinted) +
           ",\"matched_lines\":" + std::to_string(s.matchedLines) +
           ",\"matches\":" + std::to_string(s.matches) + "}";
}

// An empty string writes no escape codes at all, so an empty match leaves no trace in coloured
// output.
void FilePrinter::put_colored(const char *sgr, const std::string &s) {
    if (style_.color && !s.empty()) {
        *out_ += "\x1b[";
        *out_ += sgr;
        *out_ += 'm';
        *out_ += s;
        *out_ += "\x1b[0m";
    } else {
        *out_ += s;
    }
}

void FilePrinter::prefix(uint32_t page, uint32_t line, char sep) {
    const std::string s(1, sep);
    if (style_.withFilename) {
        put_colored(kPathColor, path_);
        if (style_.nul)
            out_->push_back('\0');
        else
            put_colored(kSeparatorColor, s);
    }
    if (style_.numbers != Numbers::None) {
        put_colored(kNumberColor, std::to_string(page));
        put_colored(kSeparatorColor, s);
    }
    if (style_.numbers == Numbers::PageAndLine) {
        put_colored(kNumberColor, std::to_string(line));
        put_colored(kSeparatorColor, s);
    }
}

void FilePrinter::put_line_text(const std::string &text, const Spans &spans) {
    if (!style_.color || spans.empty()) {
        *out_ += text;
        return;
    }
    size_t at = 0;
    for (const auto &[s, e] : spans) {
        // Spans are taken in order, and one that overlaps the last one coloured or runs past the
        // text is skipped. In "foo bar", the spans 0-3, 2-5 and 4-7 colour "foo" and "bar"; 2-5 is
        // dropped because 2 is less than 3.
        if (s < at || e > text.size()) continue;
        out_->append(text, at, s - at);
        put_colored(kMatchColor, text.substr(s, e - s));
        at = e;
    }
    // `at` is 0 or the end of an accepted span, so it is within the text and append() cannot
    // throw.
    out_->append(text, at, std::string::npos);
}

void FilePrinter::json_begin() {
    if (begun_) return;
    begun_ = true;
    *out_ += "{\"type\":\"begin\",\"data\":{" + json_path(path_) + "}}\n";
}

void FilePrinter::line(const LineOut &l, bool selected) {
    if (style_.json) {
        json_begin();
        std::string &o = *out_;
        o += selected ? "{\"type\":\"match\"" : "{\"type\":\"context\"";
        o += ",\"data\":{" + json_path(path_) + ",\"lines\":{\"text\":";
        // The newline is added for the output only; the submatch offsets below count bytes of
        // l.text without it.
        dxhost::append_json_string(o, l.text + "\n");
        o += "},\"page_number\":" + std::to_string(l.page) +
             ",\"line_number\":" + std::to_string(l.line) +
             ",\"paragraph\":" + std::to_string(l.paragraph);
        if (l.rank) {
            char score[32];
            std::snprintf(score, sizeof score, "%.6g", l.score);
            o += ",\"rank\":" + std::to_string(l.rank) + ",\"score\":" + score;
        }
        o += ",\"submatches\":[";
        bool first = true;
        for (const auto &[s, e] : l.spans) {
            if (!first) o += ',';
            first = false;
            o += "{\"match\":{\"text\":";
            // The spans are used here without the checks of put_line_text(), so they must lie
            // within l.text: substr() throws when the start is past the end.
            dxhost::append_json_string(o, l.text.substr(s, e - s));
            o += "},\"start\":" + std::to_string(s) + ",\"end\":" + std::to_string(e) + "}";
        }
        o += "]}}\n";
        return;
    }
    prefix(l.page, l.line, selected ? ':' : '-');
    // Context lines are printed without match colours, though JSON lists their spans as
    // submatches.
    put_line_text(l.text, selected ? l.spans : Spans{});
    out_->push_back('\n');
}

void FilePrinter::group_separator() {
    // JSON needs no separator, as each object carries its own page and line number.
    if (!style_.json) put_colored(kSeparatorColor, "--"), out_->push_back('\n');
}

// `at` gives only the place; its text and spans are not read.
void FilePrinter::only(const LineOut &at, const std::string &match) {
    prefix(at.page, at.line, ':');
    put_colored(kMatchColor, match);
    out_->push_back('\n');
}

void FilePrinter::name() {
    put_colored(kPathColor, path_);
    out_->push_back(style_.nul ? '\0' : '\n');
}

// The page and line numbers are left out, as a count belongs to the whole file: "a:3". With -0 the
// NUL follows the name, but the count still ends in a newline.
void FilePrinter::count(uint64_t n) {
    if (style_.withFilename) {
        put_colored(kPathColor, path_);
        if (style_.nul)
            out_->push_back('\0');
        else
            put_colored(kSeparatorColor, ":");
    }
    *out_ += std::to_string(n);
    out_->push_back('\n');
}

void FilePrinter::end(const SearchStats &stats, const std::vector<std::string> &warnings) {
    // begun_ is set by the first JSON line, so a file that showed none gets no end object, and its
    // warnings and stats are not written here.
    if (!style_.json || !begun_) return;
    std::string &o = *out_;
    o += "{\"type\":\"end\",\"data\":{" + json_path(path_) +
         ",\"binary_offset\":null,\"warnings\":[";
    for (size_t i = 0; i < warnings.size(); ++i) {
        if (i) o += ',';
        dxhost::append_json_string(o, warnings[i]);
    }
    o += "],\"stats\":" + json_stats(stats) + "}}\n";
}

}  // namespace dxgrep
