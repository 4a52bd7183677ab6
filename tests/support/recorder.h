// The viewer host's output routines, recording every call the filter makes.
//
// A Recorder installs one routine for each of the 13 routine ids that the
// filter calls and, by default, a trap for each of the other 52 ids.  Every
// call becomes one line of a raw trace, in this form:
//
//   SoChar('A')  SoChar(0x80)  SoSpecial(1,1)  SoAttr(2,1)  SoPitch(24)
//   SoAlign(3)  SoIndents(720,0,720)  SoTabsBegin()  SoTabsEnd()
//   SoTab(1,0,32,2304)            type, alignment char, leader, position
//   SoMargins(720,11520)  SoBreak(1,0)  SoSection(0)  SoSpacing(3,240,0,0)
//
// A trap adds no line (its arguments are unknown): it reports its id on
// stderr and counts in stray_calls().
//
// The user words that the Recorder installs are pointer-wide and differ in
// their upper halves; a call that comes back with other user words gets
// " !user" appended to its line, so that any trace comparison shows it.  A
// call whose first user word names no live Recorder is counted in
// stray_calls().
//
// The so:: helpers below build expected lines in the same form.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/mem_file.h"

namespace dxt {

class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Installs the 13 routines (and, with traps, the 52 traps) with
    // VwSetSoRtn, then sets the user words with VwSetUser.
    void install(DxProc *p, bool traps = true);
    // The same without setting the user words.
    void install_routines(DxProc *p, bool traps = true);
    // Installs only the routines of these ids (no traps), then the user
    // words.
    void install_only(DxProc *p, std::initializer_list<int> ids);
    // Sets the user words only.
    void set_user(DxProc *p) const;

    VwUser user1() const;
    VwUser user2() const;

    // The trace so far.
    const Lines &lines() const { return lines_; }
    // The lines since the last take() (or since the start), which are then
    // dropped from the pending part.
    Lines take();
    void clear();

    // How SoBreak answers; the default answers 0 (decoding goes on).
    // `n` counts the SoBreak calls of this Recorder from 1.
    std::function<int32_t(int32_t kind, int n)> onBreak;
    // What SoSection returns.
    int32_t sectionResult = 0;

    // Calls that came back with user words other than the installed ones.
    int badUserWords = 0;
    // SoBreak calls with kind 2 so far.
    int endBreaks = 0;

    // Calls whose first user word named no live Recorder, over all Recorders.
    static int stray_calls();

    // Used by the routines: appends one line, checking the user words.
    static Recorder *lookup(VwUser u1);
    void add(std::string line, VwUser u2);
    int breakCount = 0;

  private:
    Lines lines_;
    size_t taken_ = 0;
};

// Expected trace lines.
namespace so {

std::string chr(int ch);         // SoChar('A') or SoChar(0x80)
Lines text(std::string_view s);  // one SoChar line per byte
std::string special(int code);   // SoSpecial(code,1)
std::string attr(int attr, int on);
std::string pitch(int value);
std::string align(int a);
std::string indents(int left, int right, int first);
std::string tabs_begin();
std::string tabs_end();
// A stop as the ruler sends it: alignment char 0x2E for type 4, leader 0x20.
std::string tab(int type, int position);
std::string margins();           // SoMargins(720,11520)
std::string brk(int kind);       // SoBreak(kind,0)
std::string section();           // SoSection(0)
std::string spacing(int twips);  // SoSpacing(3,twips,0,0)

}  // namespace so

// Joins lines and line lists into one list:
//   seq(so::text("Hi"), so::brk(1), so::text("you"), so::brk(2))
inline void append(Lines &out, const std::string &s) { out.push_back(s); }
inline void append(Lines &out, const char *s) { out.emplace_back(s); }
inline void append(Lines &out, const Lines &l) { out.insert(out.end(), l.begin(), l.end()); }
template <typename... T>
Lines seq(const T &...parts) {
    Lines out;
    (append(out, parts), ...);
    return out;
}

// The characters of a trace's SoChar lines, as a string (other lines are
// skipped).
std::string text_of(const Lines &lines);

}  // namespace dxt
