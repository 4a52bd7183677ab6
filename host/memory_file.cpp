/*
 * Copies a caller's bytes into an anonymous memfd, rewinds it and hands the descriptor to FdFile,
 * so a document in memory is read like one on disk.
 */
#include "host/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dxhost {

FdFile::Ptr open_memory(std::span<const uint8_t> bytes, std::string *error) {
    const size_t n = bytes.size();
    // A size of 4294967295 still passes; one byte more is refused before anything is created.
    if (n > UINT32_MAX) {
        if (error) *error = "too large (documents are limited to 4 GiB)";
        return nullptr;
    }
    UniqueFd fd(memfd_create("dx-document", MFD_CLOEXEC));
    if (!fd) {
        if (error)
            *error = std::string("cannot hold the document in memory: ") + std::strerror(errno);
        return nullptr;
    }
    const uint8_t *p = bytes.data();
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd.get(), p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 sets no errno, so it is reported as ENOSPC; going on instead could loop
        // forever.
        if (w <= 0) {
            if (error)
                *error = std::string("cannot hold the document in memory: ") +
                         std::strerror(w < 0 ? errno : ENOSPC);
            return nullptr;
        }
        // A write may take fewer bytes than asked, so the next one starts where it stopped.
        done += static_cast<size_t>(w);
    }
    // The writes left the offset at n, the end of the data.
    if (lseek(fd.get(), 0, SEEK_SET) != 0) {
        if (error)
            *error = std::string("cannot hold the document in memory: ") + std::strerror(errno);
        return nullptr;
    }
    // No directory: a sibling open looks in "" and finds nothing.
    return FdFile::adopt(std::move(fd), std::string());
}

}  // namespace dxhost
