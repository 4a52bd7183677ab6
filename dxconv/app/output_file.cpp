#include "app/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace dxconv {

mode_t defaultFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &finalPath, std::string *error) {
    final_ = finalPath;
    auto slash = finalPath.rfind('/');
    std::string dir = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string pattern = dir + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot write " + finalPath + ": " + std::strerror(errno);
        return false;
    }
    temp_ = name.data();
    ::close(fd);
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        *error = "cannot write " + finalPath;
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string *error) {
    out_.flush();
    bool good = static_cast<bool>(out_);
    out_.close();
    if (!good || out_.fail()) {
        *error = "cannot write " + final_ + ": " + std::strerror(errno ? errno : EIO);
        discard();
        return false;
    }
    if (chmod(temp_.c_str(), mode_) != 0 || std::rename(temp_.c_str(), final_.c_str()) != 0) {
        *error = "cannot write " + final_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (out_.is_open())
        out_.close();
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

} // namespace dxconv
