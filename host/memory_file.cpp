#include "host/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dxhost {

FdFile *open_memory(const void *data, size_t n, std::string *error) {
    if (n > UINT32_MAX) {
        if (error) *error = "too large (documents are limited to 4 GiB)";
        return nullptr;
    }
    int fd = memfd_create("dx-document", MFD_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = std::string("cannot hold the document in memory: ") + std::strerror(errno);
        return nullptr;
    }
    const auto *p = static_cast<const unsigned char *>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (error)
                *error = std::string("cannot hold the document in memory: ") +
                         std::strerror(w < 0 ? errno : ENOSPC);
            ::close(fd);
            return nullptr;
        }
        done += static_cast<size_t>(w);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        if (error)
            *error = std::string("cannot hold the document in memory: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // No directory: a sibling open looks in "" and finds nothing.
    return FdFile::adopt(fd, std::string());
}

}  // namespace dxhost
