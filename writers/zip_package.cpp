#include "writers/zip_package.h"

#include "host/unique_fd.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dxconv {

namespace {

// Every member carries the same time, 1 January 1980 (the earliest a zip
// entry can hold), so that a document converts to the same bytes each time.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// And the same Unix mode, a plain file readable by all, whether its bytes
// came from memory or from a temporary file (the library takes a file's
// mode from the file itself).
constexpr mode_t kMode = 0644;
constexpr zip_uint32_t kUnixMode = S_IFREG | kMode;
constexpr size_t kCopyChunk = 64 * 1024;
// Deflate at level 3: a document's markup repeats itself so much that the
// library's default (its best compression) spends four fifths of a
// conversion for a package a fifth smaller; level 3 deflates five times as
// fast for a package about 1.2 times the size.
constexpr zip_uint32_t kDeflateLevel = 3;

std::string error_of(zip_error_t *e) {
    const char *s = zip_error_strerror(e);
    return s ? s : "zip error";
}

std::string temp_dir() {
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// An unnamed file, or a named one unlinked at once where the file system
// cannot make unnamed ones.
std::FILE *unnamed_file() {
    const std::string dir = temp_dir();
    dxhost::UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) {
        std::string name = dir + "/dxconv-spool-XXXXXX";
        fd.reset(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd) return nullptr;
        ::unlink(name.c_str());
    }
    std::FILE *f = ::fdopen(fd.get(), "w+b");
    if (f) fd.release();  // the stream owns it now (fclose)
    return f;
}

bool copy_file(std::FILE *from, std::ostream &to) {
    std::unique_ptr<char[]> buf(new char[kCopyChunk]);
    size_t n;
    while ((n = std::fread(buf.get(), 1, kCopyChunk, from)) > 0)
        if (!to.write(buf.get(), static_cast<std::streamsize>(n))) return false;
    return !std::ferror(from);
}

}  // namespace

SpoolFile::SpoolFile() : file_(unnamed_file()) {
    if (!file_) fail("cannot make a temporary file in ", errno);
}

SpoolFile::~SpoolFile() {
    if (file_) std::fclose(file_);
}

SpoolFile::SpoolFile(SpoolFile &&other) noexcept
    : file_(other.file_), failed_(other.failed_), error_(std::move(other.error_)) {
    other.file_ = nullptr;
}

void SpoolFile::fail(const char *what, int err) {
    if (failed_) return;  // the first failure says why
    failed_ = true;
    error_ = what + temp_dir() + ": " + std::strerror(err ? err : EIO);
}

void SpoolFile::write(std::string_view bytes) {
    if (!ok() || bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        fail("cannot write a temporary file in ", errno);
}

void SpoolFile::append(SpoolFile &other) {
    if (!other.ok()) {
        if (!failed_) {
            failed_ = true;
            error_ = other.error_;
        }
        return;
    }
    if (!ok()) return;
    std::unique_ptr<char[]> buf(new char[kCopyChunk]);
    if (std::fflush(other.file_) != 0 || std::fseek(other.file_, 0, SEEK_SET) != 0) {
        fail("cannot read back a temporary file in ", errno);
        return;
    }
    size_t n;
    while ((n = std::fread(buf.get(), 1, kCopyChunk, other.file_)) > 0) write({buf.get(), n});
    if (std::ferror(other.file_)) fail("cannot read back a temporary file in ", errno);
}

std::FILE *SpoolFile::release() {
    std::FILE *f = file_;
    file_ = nullptr;
    if (!f) return nullptr;
    if (!failed_ && std::fflush(f) != 0) fail("cannot write a temporary file in ", errno);
    if (!failed_ && (std::fseek(f, 0, SEEK_SET) != 0 || ::fchmod(::fileno(f), kMode) != 0))
        fail("cannot read back a temporary file in ", errno);
    if (failed_) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

void ZipPackage::add(const std::string &name, std::string data, Method method) {
    Member m;
    m.name = name;
    m.data = std::move(data);
    m.method = method;
    members_.push_back(std::move(m));
}

void ZipPackage::add(const std::string &name, SpoolFile &&data, Method method) {
    Member m;
    m.name = name;
    m.file = data.release();
    if (!m.file)
        m.spoolError = data.error().empty() ? "cannot write a temporary file" : data.error();
    m.method = method;
    members_.push_back(std::move(m));
}

void ZipPackage::add(const std::string &name, Deflated data) {
    Member m;
    m.name = name;
    m.file = data.file;
    if (!m.file) m.spoolError = data.error.empty() ? "cannot write a temporary file" : data.error;
    m.method = Deflate;
    m.deflated = true;
    zip_stat_init(&m.stat);
    m.stat.valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    m.stat.size = data.size;
    m.stat.comp_size = data.deflatedSize;
    m.stat.crc = data.crc;
    m.stat.comp_method = ZIP_CM_DEFLATE;
    members_.push_back(std::move(m));
}

namespace {

// A source of bytes deflated already: the library, told by its stat that
// they are deflated, with their size and CRC, copies them as they are.
struct DeflatedSource {
    std::FILE *file;
    zip_stat_t stat;
    zip_error_t error;
};

zip_int64_t deflated_source(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<DeflatedSource *>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (std::fseek(s->file, 0, SEEK_SET) != 0) {
                zip_error_set(&s->error, ZIP_ER_SEEK, errno);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            const size_t n = std::fread(data, 1, len, s->file);
            if (n < len && std::ferror(s->file)) {
                zip_error_set(&s->error, ZIP_ER_READ, errno);
                return -1;
            }
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT:
            if (len < sizeof(zip_stat_t)) return -1;
            *static_cast<zip_stat_t *>(data) = s->stat;
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE:
            std::fclose(s->file);
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

zip_source_t *deflated_member_source(zip_t *za, std::FILE *file, const zip_stat_t &stat) {
    auto *state = new DeflatedSource{file, stat, {}};
    zip_error_init(&state->error);
    zip_source_t *src = zip_source_function(za, deflated_source, state);
    if (!src) {
        zip_error_fini(&state->error);
        delete state;  // the file stays with the member, which closes it
    }
    return src;
}

}  // namespace

bool ZipPackage::build(const std::string &path, std::string *error) {
    int zerr = 0;
    zip_t *za = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &zerr);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        *error = error_of(&ze);
        zip_error_fini(&ze);
        return false;
    }
    auto fail = [&](const std::string &why) {
        *error = why;
        zip_discard(za);
        return false;
    };
    for (Member &m : members_) {
        if (!m.spoolError.empty()) return fail(m.spoolError);
        // A file member's source owns its file from here on; a buffer
        // member's bytes stay in `members_` until the archive is closed.
        zip_source_t *src = m.deflated ? deflated_member_source(za, m.file, m.stat)
                            : m.file   ? zip_source_filep(za, m.file, 0, -1)
                                       : zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        if (!src) return fail(error_of(zip_get_error(za)));
        m.file = nullptr;
        zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return fail(error_of(zip_get_error(za)));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(za, i, m.method == Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     kDeflateLevel) != 0 ||
            zip_file_set_dostime(za, i, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixMode << 16) != 0)
            return fail(error_of(zip_get_error(za)));
    }
    // The archive is written here, in the temporary folder: a full or
    // unwritable folder fails it.
    if (zip_close(za) != 0)
        return fail("cannot build the package in " + temp_dir() + ": " +
                    error_of(zip_get_error(za)));
    return true;
}

bool ZipPackage::write(std::ostream &out, std::string *error) {
    // The zip library writes an archive beside its final name and renames
    // it: both in a folder of our own, which nobody else can enter.
    std::string dir = temp_dir() + "/dxconv-zip-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        *error = "cannot make a temporary folder in " + temp_dir() + ": " + std::strerror(errno);
        for (Member &m : members_)
            if (m.file) std::fclose(m.file);
        members_.clear();
        return false;
    }
    const std::string path = dir + "/package.zip";
    bool ok = build(path, error);
    for (Member &m : members_)
        if (m.file) std::fclose(m.file);  // not reached by the library
    members_.clear();
    if (ok) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        const int openErr = errno;
        ok = f && copy_file(f, out);
        if (!ok)
            *error = !f ? std::string("cannot read back the package: ") + std::strerror(openErr)
                     : std::ferror(f) ? std::string("cannot read back the package")
                                      : std::string("cannot write the package out");
        if (f) std::fclose(f);
    }
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
    return ok;
}

void write_package(ZipPackage &zip, std::ostream &out, std::string *error) {
    if (!zip.write(out, error)) out.setstate(std::ios::badbit);
}

}  // namespace dxconv
