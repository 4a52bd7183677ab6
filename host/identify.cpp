#include "host/identify.h"
#include "host/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dxhost {

namespace {

struct GenerationName {
    const char *generation;
    const char *formatName;
};
constexpr GenerationName kGeneration30 = {"3.0", "DEC DX 3.0 and below"};
constexpr GenerationName kGeneration31 = {"3.1", "DEC DX 3.1"};

Identity refused(std::string reason) {
    Identity id;
    id.reason = std::move(reason);
    return id;
}

Identity os_failure(int err) {
    Identity id = refused(std::strerror(err));
    id.osError = err;
    return id;
}

uint32_t record_length_at(const uint8_t *p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

bool record_length_fits(uint32_t len) { return len >= 1 && len <= kMaxRecord; }

}  // namespace

Identity identify(const uint8_t *head, size_t n) {
    if (n == 0) return refused("empty file");
    if (n < kHeaderBytes) return refused("shorter than the 118-byte header");
    for (size_t i = 1; i < kHeaderBytes; ++i)
        if (head[i] != 0) return refused("header bytes are not zero");
    const bool gen30 = head[0] == kMark30;
    if (gen30 && n >= kHeaderBytes + 2) {
        uint32_t len = record_length_at(head + kHeaderBytes);
        if (!record_length_fits(len))
            return refused("first record length " + std::to_string(len) + " is out of range");
    }
    const GenerationName &g = gen30 ? kGeneration30 : kGeneration31;
    Identity id;
    id.dx = true;
    id.generation = g.generation;
    id.formatName = g.formatName;
    return id;
}

Identity identify_file(const std::string &path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) return os_failure(errno);
    const int fd = file.get();
    struct stat st;
    if (fstat(fd, &st) != 0) return os_failure(errno);
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    // A FIFO or a device is read as it comes: wait for its bytes, not for
    // the open.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    uint8_t head[kIdentifyBytes];
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t r = S_ISREG(st.st_mode)
                        ? ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got))
                        : ::read(fd, head + got, sizeof head - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
        if (S_ISREG(st.st_mode) && got >= static_cast<uint64_t>(st.st_size))
            break;  // nothing past the known end
    }
    return identify(head, got);
}

}  // namespace dxhost
