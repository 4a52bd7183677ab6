// A HostFile over a POSIX file descriptor: the block file the module reads a
// document through.
#ifndef DXCONV_HOST_HOST_FILE_H
#define DXCONV_HOST_HOST_FILE_H

#include <dxfilter/dxfilter.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace dxhost {

// The record begins with the seven operations the module calls, so a
// pointer to it is a HostFile; the host's own fields follow.
//
// Operations, as this host carries them out:
//   close  closes the descriptor and releases the record.
//   read   reads until `wanted` bytes or the end of the file; an OS error is
//          recorded (osError()) and reported as a failure, which the module
//          takes for the end of data.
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
// outside every window.  Bytes held in a window are not read again, so a
// change to the file after they were read is not seen.  Any other
// descriptor (a pipe, a terminal) is read, moved and asked directly.
//   open   code 1: the name as given, a path (relative to the working
//          directory).  Code 9: a base name beside the parent file, in the
//          parent's directory only: empty names, "/" and ".." anywhere in
//          the name are refused, and a final symbolic link is not followed.
//          Either way only regular files open.
class FdFile {
public:
    // Opens `path` for reading; null with *error set when it cannot.
    static FdFile *open(const std::string &path, std::string *error);
    // Takes over an open descriptor; `dir` is where sibling opens look.
    static FdFile *adopt(int fd, const std::string &dir);

    static FdFile *from(HostFile f) { return reinterpret_cast<FdFile *>(f); }
    HostFile handle() { return reinterpret_cast<HostFile>(this); }

    // Closes through the record's own close operation.
    static void close(FdFile *f);

    // The errno of the first failed read, 0 when none failed.
    int osError() const { return osError_; }
    // Size of the file when it was opened.
    uint64_t size() const { return size_; }
    // Bytes delivered by read so far.
    uint64_t bytesRead() const { return bytesRead_; }
    // Each successful read also adds its count here (progress reporting).
    void setReadCounter(std::atomic<uint64_t> *counter) { counter_ = counter; }

    // Bytes of a regular file asked of the OS at once.
    static constexpr uint32_t kReadAhead = 64 * 1024;

    FdFile(const FdFile &) = delete;
    FdFile &operator=(const FdFile &) = delete;

private:
    FdFile(int fd, std::string dir, uint64_t size);
    ~FdFile() { delete[] windowBytes_; }

    // A stretch of the file held in memory: `len` bytes from `start`.
    struct Window {
        uint64_t start = 0;
        uint32_t len = 0;
        uint32_t lastUse = 0; // the least recently used window is filled next
    };
    static constexpr int kWindows = 4;

    // Reads for a regular file, through the windows.
    int32_t readAhead(unsigned char *out, uint32_t wanted, uint32_t *count);
    // The window holding the byte at pos_, filling one when none does; null
    // on an OS error (recorded).  A window of no bytes is the end of the file.
    const Window *windowAtPosition();
    // Reads straight from the descriptor (any other kind of file).
    int32_t readDirect(unsigned char *out, uint32_t wanted, uint32_t *count);

    static int32_t opClose(HostFile f);
    static int32_t opRead(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    static int32_t opSeek(HostFile f, uint16_t whence, int32_t offset);
    static int32_t opTell(HostFile f, uint32_t *pos);
    static int32_t opOpen(HostFile *out, int32_t code, const void *what, int32_t one);

    HostFileRec ops_; // first: the module sees the record through it
    int fd_;
    std::string dir_;
    uint64_t size_;
    uint64_t bytesRead_ = 0;
    int osError_ = 0;
    std::atomic<uint64_t> *counter_ = nullptr;

    // Regular files: the position and the windows (their bytes allocated
    // at the first read).
    bool positioned_ = false;
    uint64_t pos_ = 0;
    Window windows_[kWindows];
    uint32_t useClock_ = 0;
    unsigned char *windowBytes_ = nullptr; // kWindows * kReadAhead, owned
};

// Whether `name` may be opened beside a parent file (open code 9).
bool isSafeSiblingName(const char *name, size_t room);

} // namespace dxhost

#endif
