// A HostFile over a POSIX file descriptor: the block file the module reads a
// document through.
#pragma once

#include "host/unique_fd.h"

#include <dxfilter/dxfilter.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dxhost {

// The record begins with the seven operations the module calls, so a
// pointer to it is a HostFile; the host's own fields follow.
//
// Operations, as this host carries them out:
//   close  closes the descriptor and releases the record.
//   read   reads until `wanted` bytes or the end of the file; an OS error is
//          recorded (osError()) and reported as a failure, which the module
//          takes for the end of data.  Once the read limit is passed
//          (set_read_limit) every read fails the same way.
//   seek   whence 0 from the start (the offset read as unsigned 32-bit, so
//          every position of a file up to 4 GiB is reachable), 1 from the
//          current position, 2 from the end; a target outside 0..2^32-1
//          fails.
//   tell   the current position.
//
// The module reads 2048 bytes at a time, asks for the position before every
// one of those reads, and goes back to the last ruler at the start of every
// read call, far behind the paragraph it is decoding.  A regular file is
// therefore read ahead into a few windows of kReadAhead bytes (positioned
// reads, pread) and the position is kept here: read, seek and tell are then
// served from memory, and the OS is asked again only when a read falls
// outside every window.  The document is the file as large as it was when
// it was opened: nothing past that size is read, so a file that grows
// meanwhile is taken at its first size, and the module's reads at the end
// cost no system call.  Bytes held in a window are not read again.
//
// A stream (a pipe, a FIFO, a terminal, a character device) cannot move, and
// the module needs to: open() and spool() take it in whole first, into
// memory up to kSpoolInMemory bytes and beyond that into an unnamed
// temporary file (O_TMPFILE, else a temporary file removed at once) in
// $TMPDIR or /tmp, up to the 4 GiB the module's positions reach.  A
// descriptor handed over with adopt() is read as it is: a stream then reads
// straight through and cannot move.
//
//   open   code 1 (a name) and code 9 (a base name beside the parent file)
//          keep to the same rules: a plain base name only (no "/", no "..",
//          not empty), found in the folder of the document, and not a
//          symbolic link.  Code 1 names no parent: the document is the one
//          the Document on this thread is decoding (ParentScope); with none,
//          code 1 fails and the module goes on to code 9.  Opens never wait
//          (O_NONBLOCK) and only regular files are taken.
class FdFile {
  public:
    // Closes through the record's own close operation, as the module would.
    struct Closer {
        void operator()(FdFile *f) const { FdFile::op_close(f->handle()); }
    };
    using Ptr = std::unique_ptr<FdFile, Closer>;

    // Decides from the first kFirstLookBytes of a stream (fewer when it
    // ends first) whether to take in the rest: false, with *why set, stops
    // the spooling there, so that a device or a pipe of something else is
    // refused without being read to its end.
    using FirstLook = bool (*)(const uint8_t *head, size_t n, std::string *why);
    static constexpr size_t kFirstLookBytes = 4096;

    // Opens `path` for reading without waiting on a FIFO or a device; a
    // stream is spooled (above), after `look` when one is given.  Null with
    // *error set when it cannot.
    static Ptr open(const std::string &path, std::string *error, FirstLook look = nullptr);
    // Takes over an open descriptor as it is; `dir` is where sibling opens
    // look.
    static Ptr adopt(UniqueFd fd, const std::string &dir);
    // Takes over an open descriptor; a stream (anything not regular) is
    // spooled first; a regular file is read from where it stands (from its
    // start when `atStart` says it was just opened).  Null with *error set
    // when it fails (the descriptor is closed then).
    static Ptr spool(UniqueFd fd, const std::string &dir, std::string *error, bool atStart = false,
                     FirstLook look = nullptr);

    static FdFile *from(HostFile f) { return reinterpret_cast<Record *>(f)->self; }
    HostFile handle() { return &record_.ops; }

    // The errno of the first failed read, 0 when none failed.
    int os_error() const { return osError_; }
    // Size of the file when it was opened (of a spooled stream, all of it;
    // of an adopted stream, 0).
    uint64_t size() const { return size_; }
    // Size of the file now (a file may shrink while it is read); of bytes
    // held in memory, their number.
    uint64_t current_size() const;
    // Whether the bytes came from a stream and were spooled.
    bool spooled() const { return spooled_; }
    // Whether the file can move (a regular file, a spooled stream); an
    // adopted stream cannot.
    bool can_move() const { return kind_ != Kind::Stream; }
    // Bytes delivered by read so far.
    uint64_t bytes_read() const { return bytesRead_; }
    // Progress through the document: each read that reaches further into
    // the file than any before adds the bytes newly reached here, so the
    // counter grows by the file's size in all, whatever is read again.
    void set_progress_counter(std::atomic<uint64_t> *counter) { counter_ = counter; }
    // What the progress counter has been given so far.
    uint64_t reached() const { return reach_; }
    // Reads fail once bytes_read() would pass `limit`; limit_reached() tells.
    void set_read_limit(uint64_t limit) { readLimit_ = limit; }
    bool limit_reached() const { return limitReached_; }

    // Copies up to out.size() bytes from offset `at` without moving the
    // position the module sees or counting them as read; the number copied
    // (fewer at the end of the file, 0 on an error or for an adopted stream).
    size_t peek(uint64_t at, std::span<uint8_t> out);

    // While one lives, open code 1 on this thread finds names beside
    // `parent` (the document being decoded).
    class ParentScope {
      public:
        explicit ParentScope(const FdFile *parent);
        ~ParentScope();
        ParentScope(const ParentScope &) = delete;
        ParentScope &operator=(const ParentScope &) = delete;

      private:
        const FdFile *previous_;
    };

    // Bytes of a regular file asked of the OS at once.
    static constexpr uint32_t kReadAhead = 64 * 1024;
    // The most of a stream held in memory before it goes to a temporary file.
    static constexpr size_t kSpoolInMemory = 4u << 20;

    FdFile(const FdFile &) = delete;
    FdFile &operator=(const FdFile &) = delete;

  private:
    // How the bytes are reached.
    enum class Kind { Positioned, Memory, Stream };
    FdFile(UniqueFd fd, std::string dir, uint64_t size, Kind kind, uint64_t pos);
    ~FdFile() = default;  // through op_close only
    static Ptr make(UniqueFd fd, std::string dir, uint64_t size, Kind kind, uint64_t pos) {
        return Ptr(new FdFile(std::move(fd), std::move(dir), size, kind, pos));
    }
    // A stream taken in whole: into memory, and past kSpoolInMemory bytes
    // into a temporary file.
    static Ptr spool_stream(UniqueFd fd, const std::string &dir, std::string *error,
                            FirstLook look);
    static Ptr spool_to_temporary(UniqueFd fd, std::vector<unsigned char> head,
                                  const std::string &dir, std::string *error);

    // A stretch of the file held in memory: `len` bytes from `start`.
    struct Window {
        uint64_t start = 0;
        uint32_t len = 0;
        uint32_t lastUse = 0;  // the least recently used window is filled next
    };
    static constexpr int kWindows = 4;

    // Reads for a regular file, through the windows.
    int32_t read_ahead(unsigned char *out, uint32_t wanted, uint32_t *count);
    // The window holding the byte at pos_, filling one when none does; null
    // on an OS error (recorded).  A window of no bytes is the end of the file.
    const Window *window_at_position();
    // Reads from the bytes of a stream spooled into memory.
    int32_t read_memory(unsigned char *out, uint32_t wanted, uint32_t *count);
    // Reads straight from the descriptor (an adopted stream).
    int32_t read_direct(unsigned char *out, uint32_t wanted, uint32_t *count);

    static int32_t op_close(HostFile f);
    static int32_t op_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    static int32_t op_seek(HostFile f, uint16_t whence, int32_t offset);
    static int32_t op_tell(HostFile f, uint32_t *pos);
    static int32_t op_open(HostFile *out, int32_t code, const void *what, int32_t one);

    // What the module is handed: the operation table first (the module sees
    // the file as that record), then the file it belongs to.
    struct Record {
        HostFileRec ops;
        FdFile *self;
    };
    Record record_;
    UniqueFd fd_;
    std::string dir_;
    uint64_t size_;
    Kind kind_;
    bool spooled_ = false;
    uint64_t bytesRead_ = 0;
    uint64_t readLimit_ = UINT64_MAX;
    bool limitReached_ = false;
    int osError_ = 0;
    std::atomic<uint64_t> *counter_ = nullptr;
    uint64_t reach_ = 0;  // the furthest offset read, for the progress counter

    // Positioned and memory files: the position; the windows of a regular
    // file (their bytes allocated at the first read), the bytes of a stream
    // spooled into memory.
    uint64_t pos_ = 0;
    Window windows_[kWindows];
    uint32_t useClock_ = 0;
    std::unique_ptr<unsigned char[]> windowBytes_;  // kWindows * kReadAhead
    std::vector<unsigned char> memory_;
};

// Whether `name` may be opened beside a parent file (open codes 1 and 9):
// a base name, terminated inside its `room` bytes.
bool is_safe_sibling_name(const char *name, size_t room);

}  // namespace dxhost
