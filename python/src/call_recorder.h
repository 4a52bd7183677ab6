// The routine calls of a stretch of a document, recorded compactly while the
// GIL is released and turned into Python call records afterwards.
#pragma once

#include "host/writer.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

namespace dxpy {

namespace py = pybind11;

// One kind per routine; the order of dxfilter._types.CALL_TYPES.
// clang-format off
enum class CallKind : uint8_t {
    Char, Special, Attr, Pitch, Align, Indents, TabsBegin, TabsEnd, Tab, Margins, Break,
    Section, Spacing,
};
// clang-format on

struct CallKindRow {
    CallKind kind;
    const char *name;  // the routine's name, as the trace writes it
    int args;          // how many arguments the record carries
};
// The routine names and argument counts; the classes in dxfilter._types
// carry the argument names, in the trace's order.
// clang-format off
constexpr CallKindRow kCallKinds[] = {
    {CallKind::Char, "SoChar", 1},       {CallKind::Special, "SoSpecial", 2},
    {CallKind::Attr, "SoAttr", 2},       {CallKind::Pitch, "SoPitch", 1},
    {CallKind::Align, "SoAlign", 1},     {CallKind::Indents, "SoIndents", 3},
    {CallKind::TabsBegin, "SoTabsBegin", 0}, {CallKind::TabsEnd, "SoTabsEnd", 0},
    {CallKind::Tab, "SoTab", 4},         {CallKind::Margins, "SoMargins", 2},
    {CallKind::Break, "SoBreak", 2},     {CallKind::Section, "SoSection", 1},
    {CallKind::Spacing, "SoSpacing", 4},
};
// clang-format on
constexpr size_t kCallKindCount = sizeof kCallKinds / sizeof kCallKinds[0];

struct RecordedCall {
    CallKind kind;
    int32_t arg[4];
};
// SoChar calls one after another are held as a run of their codes (one byte
// each, in CallRecorder::text()): a record whose kind is kTextRun, arg[0]
// the run's offset in text() and arg[1] its length.  A paragraph of text is
// then about its own size in memory, not twenty times that.
constexpr auto kTextRun = static_cast<CallKind>(0xFF);

class CallRecorder : public dxhost::Writer {
  public:
    const std::vector<RecordedCall> &calls() const { return calls_; }
    const std::vector<uint8_t> &text() const { return text_; }
    void clear() {
        calls_.clear();
        text_.clear();
    }

    void on_char(int32_t ch) override;
    void on_text(const uint8_t *codes, size_t n) override;
    void on_special(int32_t code, int32_t count) override { add(CallKind::Special, code, count); }
    void on_attr(int32_t attr, int32_t on) override { add(CallKind::Attr, attr, on); }
    void on_pitch(int32_t value) override { add(CallKind::Pitch, value); }
    void on_align(int32_t align) override { add(CallKind::Align, align); }
    void on_indents(int32_t left, int32_t right, int32_t first) override {
        add(CallKind::Indents, left, right, first);
    }
    void on_tabs_begin() override { add(CallKind::TabsBegin); }
    void on_tabs_end() override { add(CallKind::TabsEnd); }
    void on_tab(const SoTabStop &s) override {
        add(CallKind::Tab, s.type, s.alignChar, s.leader, s.position);
    }
    void on_margins(int32_t left, int32_t right) override { add(CallKind::Margins, left, right); }
    void on_break(int32_t kind, int32_t flags) override { add(CallKind::Break, kind, flags); }
    void on_section(int32_t section) override { add(CallKind::Section, section); }
    void on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) override {
        add(CallKind::Spacing, kind, spacing, before, after);
    }

  private:
    void add(CallKind k, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
        calls_.push_back({k, {a, b, c, d}});
    }
    std::vector<RecordedCall> calls_;
    std::vector<uint8_t> text_;
};

// The Python record classes, checked against kCallKinds once.
class CallTypes {
  public:
    // With the GIL.  Raises ImportError when dxfilter._types does not match.
    static const CallTypes &get();
    py::object make(const RecordedCall &c) const;

  private:
    py::object types_[kCallKindCount];
};

}  // namespace dxpy
