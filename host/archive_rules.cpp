/*
 * Decides from file names, types and times what a resumed batch may leave alone, create or delete.
 * No state is kept between calls; the file system is asked afresh each time. Making folders
 * recurses up to the nearest one that exists, and the clean-up deletes an entry only after its
 * name, type and age have all passed.
 */
#include "host/archive_rules.h"

#include "host/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace dxhost {

namespace {

// Seconds decide and nanoseconds break a tie; equal times are not newer.
bool newer(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool is_directory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string skip_reason(const std::string &input, const std::string &output, const SkipRule &rule) {
    if (output.empty() || output == "-" || (!rule.skipExisting && !rule.update)) return "";
    struct stat out;
    if (stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode))
        return "";  // absent (or a device, a FIFO: written every time)
    // With both rules set this one wins, and the input is not looked at.
    if (rule.skipExisting) return "the output exists";
    struct stat in;
    if (stat(input.c_str(), &in) != 0) return "";
    // An output stamped the same as its input is written again, since equal times cannot show
    // which came last.
    if (newer(out.st_mtim, in.st_mtim)) return "the output is newer than the input";
    return "";
}

bool make_directories(const std::string &dir) {
    if (dir.empty() || is_directory(dir)) return true;
    const std::string parent = directory_of(dir);
    // Parents come first because mkdir makes one level only; the comparison ends the recursion
    // where directory_of gives back its own argument.
    if (parent != dir && !make_directories(parent)) return false;
    // Another process may make the folder after the check above, so EEXIST is success if a folder
    // stands there; a file of that name still fails.
    if (mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && is_directory(dir))) return true;
    return false;
}

bool make_parents(const std::string &path, std::string *error) {
    const std::string dir = directory_of(path);
    if (make_directories(dir)) return true;
    *error = "cannot create the folder " + dir + ": " + std::strerror(errno);
    return false;
}

bool is_temporary_of(const std::string &name, const std::string &output) {
    constexpr size_t kLetters = 6;
    // The length is compared first, which keeps the indexes below in range: for "a.txt" only names
    // of 13 characters go on, such as ".a.txt.Ab12Cd".
    if (name.size() != output.size() + 2 + kLetters || name[0] != '.' ||
        name.compare(1, output.size(), output) != 0 || name[1 + output.size()] != '.')
        return false;
    for (size_t i = name.size() - kLetters; i < name.size(); ++i)
        if (!is_letter_or_digit(name[i])) return false;
    return true;
}

std::vector<std::string> remove_stale_temporaries(const std::vector<std::string> &outputs,
                                                  const struct timespec &runStart) {
    // Grouping by folder lets each folder be read once, however many outputs share it.
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string &out : outputs)
        if (!out.empty() && out != "-") byFolder[directory_of(out)].insert(base_name(out));
    std::vector<std::string> removed;
    for (const auto &[folder, names] : byFolder) {
        DIR *d = opendir(folder.c_str());
        if (!d) continue;  // not made yet: nothing left in it
        const int dirFd = dirfd(d);
        while (dirent *e = readdir(d)) {
            const std::string entry = e->d_name;
            // ".NAME.XXXXXX": the output's name is the part between the dots.
            if (entry.size() < 9 || entry[0] != '.') continue;
            // Drops the leading dot and the last seven characters: ".letter.txt.aB3xY9" has 18, so
            // 10 are kept, "letter.txt".
            const std::string output = entry.substr(1, entry.size() - 8);
            if (!names.count(output) || !is_temporary_of(entry, output)) continue;
            struct stat st;
            if (fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(st.st_mode) || !newer(runStart, st.st_mtim))
                continue;  // a link, or a temporary of a run going on now
            // A file that cannot be removed is left out of the result without an error.
            if (unlinkat(dirFd, entry.c_str(), 0) == 0)
                removed.push_back((folder == "/" ? "" : folder) + "/" + entry);
        }
        closedir(d);
    }
    return removed;
}

}  // namespace dxhost
