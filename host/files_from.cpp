/*
 * Reads a list of names whole, from a file or standard input, and only then splits it. A name that
 * straddles two reads therefore stays in one piece, and a read that fails halfway adds nothing to
 * the caller's list.
 */
#include "host/files_from.h"
#include "host/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dxhost {

std::vector<std::string> split_names(std::string_view text, bool nulSeparated) {
    const char sep = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(sep, at);
        if (end == std::string_view::npos) end = text.size();
        // Two separators in a row give end == at, which is skipped: "a\n\nb" is searched from 0, 2
        // and 3 and yields a and b. The last name needs no separator after it.
        if (end > at) names.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

bool read_files_from(const std::string &path, bool nulSeparated, std::vector<std::string> *names,
                     std::string *error) {
    const bool stdinList = path == "-";
    // Standard input stays open; a list file is closed when read.
    const UniqueFd list(stdinList ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = stdinList ? STDIN_FILENO : list.get();
    if (fd < 0) {
        *error = "cannot read the list " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read the list " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    for (std::string &name : split_names(text, nulSeparated)) names->push_back(std::move(name));
    return true;
}

}  // namespace dxhost
