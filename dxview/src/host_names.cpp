/*
 * Decides whether a Host value names this server. served_host_names() builds the list, putting the
 * bound address and the allowed names through host_form(); host_allowed() lowers the header and
 * compares whole strings, so the names it is given must already be in that form.
 */
#include "host_names.h"

#include <algorithm>
#include <cctype>

namespace dxview {

namespace {

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string host_form(const std::string &name) {
    std::string s = lower(name);
    // "[]" is too short to unwrap and fails the character check below.
    if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    if (s.empty() || s.size() > 253) return "";
    // "::1" comes back as "[::1]", while "localhost:80" is refused at its first letter, which is
    // no hex digit.
    if (s.find(':') != std::string::npos) {
        // An IPv6 address (a port would follow brackets).
        for (char c : s)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return "";
        return "[" + s + "]";
    }
    return std::all_of(s.begin(), s.end(), name_char) ? s : "";
}

std::vector<std::string> served_host_names(const std::string &bind,
                                           const std::vector<std::string> &allowed) {
    std::vector<std::string> names = {"localhost", "127.0.0.1", "[::1]"};
    auto add = [&](const std::string &name) {
        const std::string form = host_form(name);
        if (!form.empty() && std::find(names.begin(), names.end(), form) == names.end())
            names.push_back(form);
    };
    add(bind);
    for (const std::string &a : allowed) add(a);
    return names;
}

bool host_allowed(const std::vector<std::string> &names, int port, const std::string &header) {
    const std::string host = lower(header);
    const std::string withPort = ":" + std::to_string(port);
    for (const std::string &name : names)
        if (host == name || host == name + withPort) return true;
    return false;
}

}  // namespace dxview
