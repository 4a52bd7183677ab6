// A host block file held in memory, for driving the filter as a viewer host
// would.
//
// Every operation the filter makes on the file is logged as a short line
// ("tell()=0", "seek(0,118)", "read(2048)=1000"), so that a test can assert
// exactly which host calls a stream operation made.  Any operation can be
// made to fail on its n-th call, once or for good (a failed read scribbles
// over its count and buffer), and reads can be made short (a host that
// returns at most n bytes per read).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dxfilter/dxfilter.h"

namespace dxt {

using Bytes = std::vector<uint8_t>;
// Log and trace lines.
using Lines = std::vector<std::string>;

// Bytes from a string literal; use the `sv` suffix for literals with NULs.
Bytes bytes(std::string_view s);

enum class HostOp { Close, Read, Seek, Tell };

class MemFile {
public:
    explicit MemFile(Bytes data = {});
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;

    // The handle the filter receives: it points at a record whose first
    // seven fields are the operation slots.
    HostFile handle() { return &rec_.ops; }
    // The MemFile behind a handle made by handle(), or null for any other.
    static MemFile *from(HostFile f);

    Bytes data;
    // The host's own file position; reads, seeks and tells act on it.
    uint32_t pos = 0;
    // A read returns at most this many bytes (a host with short reads).
    uint32_t maxChunk = UINT32_MAX;
    // What a failing operation returns (anything but 0 is a failure).
    int32_t failCode = -1;

    // One line per operation, oldest first:
    //   "close()", "read(2048)=1000", "seek(0,118)", "tell()=118",
    // and "...=FAIL" for an operation made to fail.
    Lines log;
    size_t count(HostOp op) const { return counts_[static_cast<int>(op)]; }
    void clearLog();

    // The nth call of `op` from now on (1 = the next one) fails; with
    // forGood, every later call fails too.  A new call replaces the old
    // fault of that operation.
    void failAt(HostOp op, int nth, bool forGood = false);
    void clearFaults();

private:
    struct Rec {
        HostFileRec ops;
        MemFile *self;
        uint32_t magic;
    };
    bool shouldFail(HostOp op);
    static int32_t opClose(HostFile f);
    static int32_t opRead(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    static int32_t opSeek(HostFile f, uint16_t whence, int32_t offset);
    static int32_t opTell(HostFile f, uint32_t *pos);
    static int32_t opOpen(HostFile *out, int32_t code, const void *what, int32_t one);

    Rec rec_;
    size_t counts_[4] = {};
    struct Fault {
        int countdown = 0;  // 0: no fault armed
        bool forGood = false;
        bool active = false;
    } faults_[4];
};

// The files that a host file's `open` operation can reach.  `open` is called
// without a handle, so it finds its files through the MemDir that is current
// on this thread: the newest one still alive.
//
// Code 1 finds a file by the exact name it is given; code 9 finds it by the
// base name in the SiblingSpec.  The log holds one line per call:
//   open(1,"d/f")  open(9,"f")
// with " one=N" added when the last argument is not 1 and " parent=?" when
// the SiblingSpec's parent is not a MemFile.
class MemDir {
public:
    MemDir();
    ~MemDir();
    MemDir(const MemDir &) = delete;
    MemDir &operator=(const MemDir &) = delete;

    void byName(std::string name, MemFile *f) { names_[std::move(name)] = f; }
    void byBaseName(std::string name, MemFile *f) { baseNames_[std::move(name)] = f; }

    Lines log;
    // The parent that the last code-9 open named.
    HostFile lastParent = nullptr;

    static MemDir *current();
    int32_t open(HostFile *out, int32_t code, const void *what, int32_t one);

private:
    std::map<std::string, MemFile *> names_, baseNames_;
    MemDir *previous_;
};

}  // namespace dxt
