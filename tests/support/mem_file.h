// The one in-memory host block file of the tests, the fuzz targets and the
// benchmarks, for driving the filter as a viewer host would.
//
// Every operation the filter makes on the file is logged as a short line
// ("tell()=0", "seek(0,118)", "read(2048)=1000"), so that a test can assert
// exactly which host calls a stream operation made.  Any operation can be
// made to fail on its n-th call, once or for good (a failed read scribbles
// over its count and buffer), and reads can be made short (a host that
// returns at most n bytes per read).
//
// What the users need beyond that are options of the same file: the text
// log can be switched off (the no-allocation test and the benchmarks must
// not allocate while decoding), the operations can be recorded as plain
// records instead, and a contract hook makes the file check the arguments
// the filter passes (the fuzz targets abort on a breach).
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

enum class HostOp { Close, Read, Seek, Tell, Open };
inline constexpr int kHostOpCount = 5;

// One host operation as the file saw it (MemFile::records).
struct OpRecord {
    HostOp op;
    int32_t a;  // read: bytes wanted; seek: whence
    int32_t b;  // seek: offset
    uint32_t posBefore;
    uint32_t got;  // read: bytes served; tell: position reported
    bool failed;
};

// When set, the host file and MemDir check every argument the filter
// passes them and call this on a breach (it must not return normally for a
// breach to stop the run).  Null: no checks.
using ContractBreach = void (*)(const char *what, long long value);
void set_contract_breach(ContractBreach breach);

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

    // New content: the position, the log, the counts and the faults start
    // afresh.
    void reset(const uint8_t *d, size_t n);

    Bytes data;
    // The host's own file position; reads, seeks and tells act on it.
    uint32_t pos = 0;
    // A read returns at most this many bytes (a host with short reads).
    uint32_t maxChunk = UINT32_MAX;
    // When not 0: every read also returns at most a count drawn at random
    // from a sequence this seed starts, 1 to 2048 bytes and every fourth
    // read 1 to 16 (a host whose reads come up short anywhere).  The same
    // seed and the same reads give the same counts.
    uint64_t randomShortReads = 0;
    // What a failing operation returns (anything but 0 is a failure).
    int32_t failCode = -1;
    // Options (see the top of this file).
    bool logging = true;                       // the text lines of `log`
    bool scribbleFailedReads = true;           // a failed read writes over count and buffer
    bool touchWholeDestination = false;        // every read writes the last byte asked for
    std::vector<OpRecord> *records = nullptr;  // when set, every read, seek and tell is appended
    // Bytes served by all reads; whether any armed fault has fired.
    uint64_t bytesServed = 0;
    bool fired = false;

    // One line per operation, oldest first:
    //   "close()", "read(2048)=1000", "seek(0,118)", "tell()=118",
    // and "...=FAIL" for an operation made to fail.
    Lines log;
    size_t count(HostOp op) const { return counts_[static_cast<int>(op)]; }
    void clear_log();

    // The nth call of `op` from now on (1 = the next one) fails; with
    // forGood, every later call fails too.  A new call replaces the old
    // fault of that operation.
    void fail_at(HostOp op, int64_t nth, bool forGood = false);
    void clear_faults();

  private:
    struct Rec {
        HostFileRec ops;
        MemFile *self;
        uint32_t magic;
    };
    bool should_fail(HostOp op);
    uint32_t next_short_read();
    void note(std::string line);
    void record(const OpRecord &r);
    static int32_t op_close(HostFile f);
    static int32_t op_read(HostFile f, void *dest, uint32_t wanted, uint32_t *count);
    static int32_t op_seek(HostFile f, uint16_t whence, int32_t offset);
    static int32_t op_tell(HostFile f, uint32_t *pos);
    static int32_t op_open(HostFile *out, int32_t code, const void *what, int32_t one);

    Rec rec_;
    size_t counts_[kHostOpCount] = {};
    struct Fault {
        int64_t countdown = 0;  // 0: no fault armed
        bool forGood = false;
        bool active = false;
    } faults_[kHostOpCount];
};

// The files that a host file's `open` operation can reach.  `open` is called
// without a handle, so it finds its files through the MemDir that is current
// on this thread: the newest one still alive.
//
// Code 1 finds a file by the exact name it is given; code 9 finds it by the
// base name in the SiblingSpec.  The log holds one line per call:
//   open(1,"d/f")  open(9,"f")
// with " one=N" added when the last argument is not 1 and " parent=?" when
// the SiblingSpec's parent is not a MemFile.  `anyName` and `anyBaseName`
// answer every open of their code with one file; the last request is kept.
class MemDir {
  public:
    MemDir();
    ~MemDir();
    MemDir(const MemDir &) = delete;
    MemDir &operator=(const MemDir &) = delete;

    void by_name(std::string name, MemFile *f) { names_[std::move(name)] = f; }
    void by_base_name(std::string name, MemFile *f) { baseNames_[std::move(name)] = f; }

    MemFile *anyName = nullptr;
    MemFile *anyBaseName = nullptr;

    Lines log;
    // The parent that the last code-9 open named.
    HostFile lastParent = nullptr;
    // The last request: its code, the name it gave (for code 9 the base
    // name, up to its 256-byte field), and whether that field held a NUL.
    int32_t lastCode = 0;
    std::string lastName;
    bool lastTerminated = false;

    static MemDir *current();
    int32_t open(HostFile *out, int32_t code, const void *what, int32_t one);

  private:
    std::map<std::string, MemFile *> names_, baseNames_;
    MemDir *previous_;
};

}  // namespace dxt
