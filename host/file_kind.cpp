#include "host/file_kind.h"

#include <magic.h>

#include <string_view>

namespace dxhost {

namespace {

// One libmagic handle per thread: a handle is not to be shared between
// threads, and loading the database costs a few milliseconds.
class MagicHandle {
  public:
    ~MagicHandle() {
        if (cookie_) magic_close(cookie_);
    }
    magic_t get() {
        if (!tried_) {
            tried_ = true;
            // Compressed data is named, not opened; no text is guessed
            // beyond the database's own rules.
            cookie_ = magic_open(MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR);
            if (cookie_ && magic_load(cookie_, nullptr) != 0) {
                magic_close(cookie_);
                cookie_ = nullptr;
            }
        }
        return cookie_;
    }

  private:
    magic_t cookie_ = nullptr;
    bool tried_ = false;
};

thread_local MagicHandle tMagic;

std::string ask(magic_t m, int flags, const uint8_t *bytes, size_t n) {
    if (magic_setflags(m, MAGIC_NO_CHECK_COMPRESS | MAGIC_ERROR | flags) != 0) return "";
    const char *r = magic_buffer(m, bytes, n);
    return r ? r : "";
}

constexpr std::string_view kGeneric[] = {
    "application/octet-stream",
    "text/plain",
    "application/x-empty",
};

constexpr std::string_view kArchives[] = {
    "application/zip",
    "application/x-tar",
    "application/x-gtar",
    "application/x-ustar",
    "application/x-cpio",
    "application/x-archive",
    "application/x-7z-compressed",
    "application/x-rar",
    "application/vnd.rar",
    "application/x-iso9660-image",
    "application/vnd.ms-cab-compressed",
    "application/x-rpm",
    "application/vnd.debian.binary-package",
    "application/java-archive",
    "application/epub+zip",
};

// Office documents of the zip family (DOCX, ODT, ...) carry their own types.
constexpr std::string_view kArchivePrefixes[] = {
    "application/vnd.openxmlformats-officedocument.",
    "application/vnd.oasis.opendocument.",
};

// What the archives of kArchives begin with, looked for anywhere in the
// bytes (libmagic also finds some at other offsets, or counted from the
// end of what it is given).
constexpr std::string_view kArchiveMarks[] = {
    std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4),
    std::string_view("PK\x07\x08", 4), std::string_view("PK00", 4),
    std::string_view("!<arch>", 7),    std::string_view("<ar>", 4),
    std::string_view("07070", 5),     // cpio in ASCII: 070707, 070701, 070702
    std::string_view("\xC7\x71", 2),  // binary cpio, either byte order
    std::string_view("\x71\xC7", 2),   std::string_view("7z\xBC\xAF\x27\x1C", 6),
    std::string_view("Rar!", 4),       std::string_view("RE~^", 4),
    std::string_view("MSCF", 4),       std::string_view("\xED\xAB\xEE\xDB", 4),  // rpm
    std::string_view("drpm", 4),       std::string_view("CD001", 5),
    std::string_view("ustar", 5),
};

constexpr size_t kTarChecksumAt = 148;  // eight bytes: octal digits, spaces, a NUL
constexpr size_t kTarChecksumBytes = 8;

// Whether the field where a tar header keeps its checksum reads as one
// (spaces, octal digits, then a space or NUL), as libmagic's own tar test
// requires before it adds the header up.
bool tar_checksum_field(const uint8_t *bytes, size_t n) {
    if (n < kTarChecksumAt + kTarChecksumBytes) return false;
    const uint8_t *f = bytes + kTarChecksumAt;
    size_t i = 0;
    while (i < kTarChecksumBytes && f[i] == ' ') ++i;
    const size_t digits = i;
    while (i < kTarChecksumBytes && f[i] >= '0' && f[i] <= '7') ++i;
    if (i == digits) return false;
    return i == kTarChecksumBytes || f[i] == ' ' || f[i] == '\0';
}

}  // namespace

bool may_be_archive(const uint8_t *bytes, size_t n) {
    const std::string_view all(reinterpret_cast<const char *>(bytes), n);
    for (std::string_view mark : kArchiveMarks)
        if (all.find(mark) != std::string_view::npos) return true;
    return tar_checksum_field(bytes, n);
}

bool FileKind::generic() const {
    if (mime.empty()) return true;
    for (std::string_view g : kGeneric)
        if (mime == g) return true;
    return false;
}

bool FileKind::archive() const {
    for (std::string_view a : kArchives)
        if (mime == a) return true;
    for (std::string_view p : kArchivePrefixes)
        if (std::string_view(mime).substr(0, p.size()) == p) return true;
    return false;
}

std::string file_description(const uint8_t *bytes, size_t n) {
    magic_t m = tMagic.get();
    if (!m || n == 0) return "";
    std::string d = ask(m, MAGIC_NONE, bytes, n);
    const size_t comma = d.find(',');
    if (comma != std::string::npos) d.resize(comma);
    return d;
}

FileKind file_kind(const uint8_t *bytes, size_t n, bool describe) {
    FileKind k;
    magic_t m = tMagic.get();
    if (!m || n == 0) return k;
    k.mime = ask(m, MAGIC_MIME_TYPE, bytes, n);
    if (describe) k.description = file_description(bytes, n);
    return k;
}

}  // namespace dxhost
