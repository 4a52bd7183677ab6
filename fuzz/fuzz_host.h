// A small viewer host for the fuzz targets: a host block file held in
// memory, whose operations can be made to fail and whose reads can be made
// short, and a set of output routines that record every call into a trace
// and check each argument against the routine's contract.
//
// Every check that fails prints what was wrong and aborts, so that libFuzzer
// keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dxfilter/dxfilter.h"

namespace fz {

[[noreturn]] void fail(const char *what, long long a = 0, long long b = 0);

inline void check(bool ok, const char *what, long long a = 0, long long b = 0) {
    if (!ok) fail(what, a, b);
}

// ---------------------------------------------------------------------------
// The host file
// ---------------------------------------------------------------------------

enum HostOp : int { kClose = 0, kRead = 1, kSeek = 2, kTell = 3, kOpen = 4, kOpCount = 5 };

// One host operation as the file saw it.
struct OpRecord {
    int op;
    int32_t a;        // read: bytes wanted; seek: whence; open: code
    int32_t b;        // seek: offset
    uint32_t posBefore;
    uint32_t got;     // read: bytes served; tell: position reported
    bool failed;
};

struct FuzzFile {
    HostFileRec ops;  // first, as the filter expects: a HostFile points here

    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;             // the host's own position
    uint32_t maxChunk = UINT32_MAX;  // a read serves at most this many bytes

    // Countdown faults, one per operation: call number `at` (1 = the next
    // one) fails, and with forGood every later call too.
    struct Fault {
        uint64_t at = 0;
        bool forGood = false;
        bool active = false;
    } fault[kOpCount];
    bool fired = false;  // some fault has fired

    uint64_t calls[kOpCount] = {};
    uint64_t bytesServed = 0;

    // When set, every operation is appended here.
    std::vector<OpRecord> *log = nullptr;

    // What open (slot 6) answers for code 1 and code 9; the files it hands
    // out for a success.
    bool openByNameOk = false;
    bool openBySiblingOk = false;
    FuzzFile *openResult = nullptr;
    // What the last code-9 open received.
    bool siblingSeen = false;
    HostFile siblingParent = nullptr;
    char siblingName[257] = {};
    bool siblingTerminated = false;
    // What the last code-1 open received.
    bool nameSeen = false;
    char nameGiven[512] = {};

    void init(const uint8_t *d, size_t n);
    HostFile handle() { return &ops; }
    void failAt(int op, uint64_t nth, bool forGood);
    void clearFaults();
    bool shouldFail(int op);
};

FuzzFile *fileOf(HostFile f);

// The file whose open operation answers (open is called without a handle).
void setOpenParent(FuzzFile *f);

// ---------------------------------------------------------------------------
// The output routines
// ---------------------------------------------------------------------------

// One routine call: the routine id and its arguments before the user words
// (for SoTab, the four fields of the stop).
struct Event {
    int32_t id;
    int32_t a[4];
    bool operator==(const Event &o) const {
        return id == o.id && a[0] == o.a[0] && a[1] == o.a[1] && a[2] == o.a[2] && a[3] == o.a[3];
    }
};

class Tracer {
public:
    Tracer();

    // Installs the 13 routines the filter calls and the user words.  Ids
    // whose bit is set in `dummyMask` (bit i for routine id i) are installed
    // as null, which the filter replaces by SODummy.  With `probeBadIds`
    // routines are also offered for ids outside 1..65, which must change
    // nothing.
    void install(DxProc *p, uint64_t dummyMask = 0, bool probeBadIds = false);

    // Starts a read call: its trace is empty, and the kind-1 breaks of the
    // call are answered from `breakBits` starting at break number `first`.
    void beginCall(uint64_t first);
    // Checks how the call ended: its last call is SoBreak kind 2, or kind 1
    // answered 1 (or no call at all when SoBreak is left to SODummy).
    void endCall();

    std::vector<Event> events;   // the calls of the current read call
    uint32_t breakBits = 0;      // bit (n mod 32) answers break n with 1
    uint64_t breaks = 0;         // kind-1 breaks answered in this call
    bool endedDocument = false;  // the call ended with kind 2
    bool stopped = false;        // the call ended with kind 1 answered 1
    bool breakIsDummy = false;   // SoBreak left to SODummy

    VwUser u1() const;
    VwUser u2() const;

    // Used by the routines.
    void add(Event e);
    int32_t answerBreak(int32_t kind);

private:
    uint64_t first_ = 0;
    bool inTabs_ = false;
    int tabsInList_ = 0;
    bool over_ = false;  // a call after the one that ends the read call
};

Tracer *tracerOf(VwUser u1, VwUser u2);

}  // namespace fz
