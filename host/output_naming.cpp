/*
 * Derives output names from input names and explains which inputs would write the same output.
 * Testing for a DX extension and cutting it off both go through one finder that returns the dot's
 * position, so a name that passes the test is exactly one that gets cut. Everything works on the
 * strings alone, without touching the file system, so two spellings of one path count as two
 * outputs.
 */
#include "host/output_naming.h"

#include "host/paths.h"

#include <map>

namespace dxhost {

namespace {

// Only `a` is folded, so `b` must already be lower case. Only ASCII letters change, whatever the
// locale.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// Where the DX extension of `name` begins (its dot), or npos.
size_t dx_extension_at(std::string_view name) {
    std::string_view stem = name;
    const size_t semicolon = stem.rfind(';');
    if (semicolon != std::string_view::npos) {
        std::string_view version = stem.substr(semicolon + 1);
        bool digits = !version.empty();
        for (char c : version) digits = digits && c >= '0' && c <= '9';
        // A semicolon followed by anything but digits rules out the whole name: "a.dx;" and
        // "a.dx;b" give npos, while "a.dx;12" goes on as "a.dx".
        if (!digits) return std::string_view::npos;
        stem = stem.substr(0, semicolon);
    }
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    const std::string_view ext = stem.substr(dot + 1);
    return same_ignoring_case(ext, "dx") || same_ignoring_case(ext, "dxt") ? dot
                                                                           : std::string_view::npos;
}

}  // namespace

bool has_dx_extension(std::string_view name) {
    return dx_extension_at(name) != std::string_view::npos;
}

std::string output_name(const std::string &input, std::string_view extension) {
    std::string base = input == "-" ? "stdin" : base_name(input);
    const size_t dot = dx_extension_at(base);
    // Cutting at the dot drops the version suffix with the extension: "A.DX;1" has its dot at 1
    // and leaves "A".
    if (dot != std::string_view::npos) base.resize(dot);
    base += '.';
    base += extension;
    return base;
}

std::vector<std::string> output_collisions(const std::vector<std::string> &inputs,
                                           const std::vector<std::string> &outputs) {
    std::map<std::string, std::vector<size_t>> writers;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (!outputs[i].empty()) writers[outputs[i]].push_back(i);
    std::vector<std::string> reasons(outputs.size());
    for (const auto &[output, who] : writers) {
        if (who.size() < 2) continue;
        // Each index in the group gets its own reason, which lists the inputs of the others and
        // leaves out its own.
        for (size_t i : who) {
            std::string others;
            for (size_t j : who)
                if (j != i) others += (others.empty() ? "" : ", ") + inputs[j];
            reasons[i] = output + " is also the output of " + others + "; written for none of them";
        }
    }
    return reasons;
}

std::string output_in_format(const std::string &output, std::string_view from,
                             std::string_view to) {
    std::string stem = output;
    // Counts the dot as well: for "a.txt" and "txt", n is 4, the dot is found at 1 and "a"
    // remains. The comparison is case-sensitive, so "a.TXT" becomes "a.TXT.pdf".
    const size_t n = from.size() + 1;
    if (stem.size() > n && stem[stem.size() - n] == '.' &&
        stem.compare(stem.size() - from.size(), from.size(), from) == 0)
        stem.resize(stem.size() - n);
    return stem + "." + std::string(to);
}

}  // namespace dxhost
