// A small viewer host for the fuzz targets: the shared in-memory host file,
// whose operations can be made to fail and whose reads can be made short,
// and a set of output routines that record every call into a trace
// and check each argument against the routine's contract.
//
// Every check that fails prints what was wrong and aborts, so that libFuzzer
// keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/mem_file.h"

namespace fz {

[[noreturn]] void fail(const char *what, long long a = 0, long long b = 0);

inline void check(bool ok, const char *what, long long a = 0, long long b = 0) {
    if (!ok) fail(what, a, b);
}

// ---------------------------------------------------------------------------
// The host file: the shared in-memory host file of the tests
// (tests/support/mem_file.h) with the fuzz options
// ---------------------------------------------------------------------------

using FuzzFile = dxt::MemFile;
using dxt::OpRecord;
inline constexpr dxt::HostOp kClose = dxt::HostOp::Close;
inline constexpr dxt::HostOp kRead = dxt::HostOp::Read;
inline constexpr dxt::HostOp kSeek = dxt::HostOp::Seek;
inline constexpr dxt::HostOp kTell = dxt::HostOp::Tell;

// Gives the file new content and the fuzz options: no text log, failed
// reads leave the destination alone, every read touches the whole
// destination, and every argument the filter passes is checked (a breach
// fails the run).
void prepare_file(FuzzFile &f, const uint8_t *d, size_t n);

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
    void begin_call(uint64_t first);
    // Checks how the call ended: its last call is SoBreak kind 2, or kind 1
    // answered 1 (or no call at all when SoBreak is left to SODummy).
    void end_call();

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
    int32_t answer_break(int32_t kind);

  private:
    uint64_t first_ = 0;
    bool inTabs_ = false;
    int tabsInList_ = 0;
    bool over_ = false;  // a call after the one that ends the read call
};

Tracer *tracer_of(VwUser u1, VwUser u2);

}  // namespace fz
