// A zip package for the office formats.  Small members are held in memory;
// a big one (the document's body) is written to an unnamed temporary file as
// it is made and read from there by the zip library, and the archive itself
// is built in a private temporary folder and copied out, so that a document
// of any size takes a bounded amount of memory.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>

namespace dxconv {

// An unnamed temporary file (in $TMPDIR, else /tmp) written in order: it
// goes when it is closed, whatever happens to the process.
class SpoolFile {
  public:
    SpoolFile();
    ~SpoolFile();
    SpoolFile(SpoolFile &&other) noexcept;
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;
    SpoolFile &operator=(SpoolFile &&) = delete;

    // False once the file could not be made or a write failed; error()
    // then says why.
    bool ok() const { return file_ && !failed_; }
    const std::string &error() const { return error_; }
    void write(std::string_view bytes);
    // Appends the whole of another spool's content.
    void append(SpoolFile &other);
    // The file, rewound, for its new owner; the spool holds nothing after.
    std::FILE *release();

  private:
    void fail(const char *what, int err);

    std::FILE *file_ = nullptr;
    bool failed_ = false;
    std::string error_;
};

class ZipPackage {
  public:
    enum Method { Deflate, Store };
    // The members go into the archive in the order they are added.
    void add(const std::string &name, std::string data, Method method = Deflate);
    void add(const std::string &name, SpoolFile &&data, Method method = Deflate);
    // A member deflated already (DeflatedPart): its stream goes in as it is.
    struct Deflated {
        std::FILE *file = nullptr;  // the deflate stream, rewound; the package owns it
        uint64_t size = 0, deflatedSize = 0;
        uint32_t crc = 0;
        std::string error;  // why it could not be made, when `file` is null
    };
    void add(const std::string &name, Deflated data);
    // Builds the archive and copies it to `out`; false with *error set when
    // it cannot be built (nothing is written then).
    bool write(std::ostream &out, std::string *error);

  private:
    struct Member {
        std::string name, data;
        std::FILE *file = nullptr;  // the content, when it is in a file
        std::string spoolError;     // why its temporary file failed
        Method method;
        bool deflated = false;  // `file` holds a deflate stream: stat says what it holds
        zip_stat_t stat{};
    };
    bool build(const std::string &path, std::string *error);
    std::deque<Member> members_;
};

// Builds the package and writes it to `out`; when it cannot be built the
// stream is marked failed and *error says why, so that no partial document
// is kept.
void write_package(ZipPackage &zip, std::ostream &out, std::string *error);

}  // namespace dxconv
