// Bounded work: documents built to be slow finish with work linear in their
// size.
//
// The work of a run is what the host sees: the bytes its file serves, the
// operations called on it (reads, seeks, tells) and the routine calls the
// filter makes.  Each document is built at two sizes, n and 4n; the larger
// must cost at most a little over four times the smaller, plus a constant
// (so quadratic growth shows at once), and no more than a few times its own
// size.  Wall-clock time is never measured.
//
// A ruler is sent again at the start of every read call after the first and
// at some paragraph ends after indent tabs.  The instance keeps what the
// last one sent and plays it back while nothing it depends on has changed,
// so a very long ruler followed by many paragraphs, with a host that stops
// at every one, is held to the linear bound like the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "support/dx_doc.h"
#include "support/session.h"

namespace dxt {
namespace {

struct Work {
    size_t size = 0;        // document bytes
    size_t served = 0;      // bytes the host file served
    size_t hostOps = 0;     // reads, seeks and tells
    size_t routines = 0;    // routine calls
    size_t readCalls = 0;   // VwStreamRead calls
    size_t rulerReads = 0;  // rulers read, first time or again (one tab list each)
};

size_t bytes_served(const MemFile &f) {
    size_t total = 0;
    for (const std::string &line : f.log) {
        unsigned wanted = 0, got = 0;
        if (std::sscanf(line.c_str(), "read(%u)=%u", &wanted, &got) == 2) total += got;
    }
    return total;
}

// Reads the whole document (on past end markers) with a host that goes on
// at every paragraph end, or one that stops at each.
Work measure(const Bytes &doc, bool stopAtParagraphs) {
    Work w;
    w.size = doc.size();
    Session s(doc, {UINT32_MAX, stopAtParagraphs});
    EXPECT_EQ(s.open(), 0);
    for (size_t i = 0; i <= doc.size(); ++i) {
        const Lines call = s.read_call();
        ++w.readCalls;
        w.routines += call.size();
        w.rulerReads += static_cast<size_t>(std::count(call.begin(), call.end(), so::tabs_begin()));
        if (!call.empty() && call.back() == so::brk(2) && s.pos() >= doc.size()) break;
    }
    w.served = bytes_served(s.file());
    w.hostOps =
        s.file().count(HostOp::Read) + s.file().count(HostOp::Seek) + s.file().count(HostOp::Tell);
    return w;
}

std::string repeat(const std::string &unit, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

struct Case {
    const char *name;
    std::function<std::string(size_t)> content;  // about n bytes of content
};

// The documents built to be slow.
std::vector<Case> slow_cases() {
    return {
        {"a long ruler, then paragraphs",
         [](size_t n) {
             return "|N" + repeat("1", n / 2) + "5D4?E10CO" + repeat("word |J", n / 2);
         }},
        {"a ruler of two hundred stops, then paragraphs",
         [](size_t n) { return "|N" + repeat("3C", 200) + "O" + repeat("word |J", n); }},
        {"hidden text without a close",
         [](size_t n) { return "shown|H #3|M" + repeat("hidden |J|N1DO|H $x|Iz{)|L{+", n); }},
        {"many bars inside hidden text",
         [](size_t n) {
             return "|H #3|M" + repeat("|", n / 2) + repeat("|H $|H $3", n / 2) + "|H $3|Mend";
         }},
        {"look-aheads up to the end of the data",
         [](size_t n) { return "text" + repeat("{)", n / 2) + repeat("{+", n / 2); }},
        {"two-byte look-aheads everywhere", [](size_t n) { return repeat("{)a{+b{)|K{+|M", n); }},
        {"keyword-command look-aheads everywhere",
         [](size_t n) { return repeat("{)|L{(justify_on|L{({)|Lnot a command|J", n); }},
        {"a keyword command without a close",
         [](size_t n) { return "{)|L{(horizontal_pitch " + repeat("12 |x|J|N1DO", n); }},
        {"keyword announcements without commands",
         [](size_t n) { return repeat("{)|L|L{(|L{+|L|L{*", n); }},
        {"indent tabs with a short ruler",
         [](size_t n) { return "|N5D10C20C30C40CO|I{'" + repeat("|Ia|Jb|J", n); }},
        {"function sequences without their M",
         [](size_t n) { return repeat("|H 2abc|H !xyz|H #4|", n) + "M"; }},
        {"end markers, read past each",
         [](size_t n) { return "|N5D10CO" + repeat("x\xff\xff", n); }},
        {"filler pairs and line ends",
         [](size_t n) { return repeat(std::string("|@\0J{@\0%|\r\nJ{@\0$", 16), n); }},
    };
}

std::vector<std::pair<const char *, std::function<Bytes(const std::string &)>>> generations() {
    return {
        {"3.0", [](const std::string &c) { return dx30(c, 256); }},
        {"3.1", [](const std::string &c) { return dx31(c, 80); }},
    };
}

constexpr size_t kSmall = 8000;
constexpr size_t kBuffer = 2048;  // what the stream asks the host for at a time

// The cost of going back to a ruler and on again is a refill at each end:
// two buffers at most for every ruler read and every read call.
size_t returns(const Work &w) { return w.rulerReads + w.readCalls; }

struct Bound {
    bool linear = true;
    std::string why;
};

Bound check(const Work &small, const Work &large) {
    Bound b;
    auto fail = [&](const char *measure, size_t a, size_t z, const char *rule) {
        b.linear = false;
        b.why += std::string(measure) + " " + std::to_string(a) + " at " +
                 std::to_string(small.size) + " bytes, " + std::to_string(z) + " at " +
                 std::to_string(large.size) + " bytes (" + rule + "); ";
    };
    // Four times the document: at most six times the work, plus a constant.
    if (large.served > 6 * small.served + 4 * kBuffer)
        fail("bytes served", small.served, large.served, "growth");
    if (large.hostOps > 6 * small.hostOps + 64)
        fail("host operations", small.hostOps, large.hostOps, "growth");
    if (large.routines > 6 * small.routines + 64)
        fail("routine calls", small.routines, large.routines, "growth");
    // And a small multiple of the document's size, with the returns to the
    // ruler counted at their documented cost.
    if (large.served > 3 * large.size + 2 * kBuffer * returns(large) + 4 * kBuffer)
        fail("bytes served", small.served, large.served, "per byte");
    if (large.hostOps > large.size / 256 + 6 * returns(large) + 64)
        fail("host operations", small.hostOps, large.hostOps, "per byte");
    if (large.routines > 2 * large.size + 110 * large.rulerReads + 64)
        fail("routine calls", small.routines, large.routines, "per byte");
    return b;
}

std::string figures(const Work &w) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "%zu bytes: %zu served (%.1f per byte), %zu host operations, %zu routine calls, "
                  "%zu read calls, %zu ruler reads",
                  w.size, w.served, double(w.served) / double(w.size), w.hostOps, w.routines,
                  w.readCalls, w.rulerReads);
    return line;
}

TEST(BoundedWork, SlowDocumentsCostLinearWork) {
    for (const Case &k : slow_cases()) {
        for (const auto &[gen, frame] : generations()) {
            for (bool stop : {false, true}) {
                const std::string what =
                    std::string(k.name) + ", generation " + gen +
                    (stop ? ", stopping at every paragraph" : ", going on at every paragraph");
                const Work small = measure(frame(k.content(kSmall)), stop);
                const Work large = measure(frame(k.content(4 * kSmall)), stop);
                const Bound b = check(small, large);
                EXPECT_TRUE(b.linear) << what << ": " << b.why << "\n  " << figures(small) << "\n  "
                                      << figures(large);
                std::cout << what << ":\n  " << figures(large) << "\n";
            }
        }
    }
}

// A very long ruler read again at some paragraph ends after indent tabs, in
// one read call: the ruler's length per such paragraph end.
TEST(BoundedWork, LongRulerAfterIndentTabsGrowsWithTheRuler) {
    auto content = [](size_t n) {
        return "|N" + repeat("1", n / 2) + "5D10C20CO|I{'" + repeat("|Ia|Jb|J", n / 16);
    };
    const Work small = measure(dx30(content(kSmall), 256), false);
    const Work large = measure(dx30(content(4 * kSmall), 256), false);
    std::cout << "a long ruler, indent tabs, paragraphs without them, one read call:\n  "
              << figures(small) << "\n  " << figures(large) << "\n";
    // The ruler is read once per paragraph end that sends its indents again.
    EXPECT_EQ(large.rulerReads, 1 + 4 * kSmall / 16 / 8 * 1);
    EXPECT_LE(large.served, large.rulerReads * (large.size + 2 * kBuffer) + 2 * large.size);
    RecordProperty("long_ruler_indent_tabs_served_per_byte",
                   static_cast<int>(large.served / large.size));
}

}  // namespace
}  // namespace dxt
