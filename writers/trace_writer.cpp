/*
 * Turns each call it receives into one line of JSON and passes it to an output buffer in call
 * order. Character lines are built once, in the constructor, and copied from a table by code; the
 * other calls are formatted as they come, from names and integers alone. No state is kept between
 * calls beyond the buffered output, so a line depends only on its own call's arguments.
 */
#include "writers/trace_writer.h"

#include "host/cp437.h"
#include "host/json.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

namespace dxconv {

namespace {
using Args = std::initializer_list<std::pair<const char *, int32_t>>;

// The argument names of each routine, as one table: what a reader of the
// trace sees.
namespace names {
// The callers pick these names by index, so the order within an array must match the order of the
// arguments.
constexpr const char *kChar[] = {"ch", "text"};
constexpr const char *kSpecial[] = {"code", "count"};
constexpr const char *kBreak[] = {"kind", "flags"};
constexpr const char *kSection[] = {"section"};
constexpr const char *kSpacing[] = {"kind", "spacing", "before", "after"};
}  // namespace names

// One call a line; built in a local buffer and written at once.
void line(OutBuffer &out, const char *call, Args args = {}) {
    // Nothing checks the room left when names are copied. The longest line, SoTab with four
    // 11-character values, takes about 104 bytes; a call with more or longer names must still fit.
    char buf[256];
    char *p = buf;
    auto put = [&p](const char *s) {
        while (*s) *p++ = *s++;
    };
    put("{\"call\":\"");
    put(call);
    *p++ = '"';
    for (const auto &[name, value] : args) {
        // The comma leads each argument, so a call with none still closes as valid JSON:
        // {"call":"SoTabsEnd"}.
        put(",\"");
        put(name);
        put("\":");
        p = std::to_chars(p, buf + sizeof buf, value).ptr;
    }
    put("}\n");
    out.put(std::string_view(buf, static_cast<size_t>(p - buf)));
}

// With `utf8` null the text member is left out. The quotes around the text come from json_string:
// code 65 gives {"call":"SoChar","ch":65,"text":"A"}.
std::string char_line(int32_t ch, const std::string *utf8) {
    std::string s = "{\"call\":\"SoChar\",\"";
    s += names::kChar[0];
    s += "\":" + std::to_string(ch);
    if (utf8) {
        s += ",\"";
        s += names::kChar[1];
        s += "\":" + dxhost::json_string(*utf8);
    }
    return s + "}\n";
}
}  // namespace

TraceWriter::TraceWriter(std::ostream &out) : out_(out) {
    const dxhost::Cp437 &cp = dxhost::Cp437::instance();
    for (int c = 0; c < 256; ++c) {
        const uint8_t code = static_cast<uint8_t>(c);
        charLines_.set(code, char_line(c, &cp.utf8(code)));
    }
}

void TraceWriter::on_char(int32_t ch) {
    // The range is tested before the narrowing: 321 cast to a byte would be 65 and be recorded as
    // an A.
    if (ch >= 0 && ch <= 0xFF) {
        const uint8_t code = static_cast<uint8_t>(ch);
        charLines_.write(out_, &code, 1);
    } else {
        out_.put(char_line(ch, nullptr));  // not a code page 437 code: no text
    }
}

// A run gives one SoChar line per code, the same lines as separate on_char calls, so the trace
// doesn't show how text was grouped.
void TraceWriter::on_text(const uint8_t *codes, size_t n) { charLines_.write(out_, codes, n); }

void TraceWriter::on_special(int32_t code, int32_t count) {
    line(out_, "SoSpecial", {{names::kSpecial[0], code}, {names::kSpecial[1], count}});
}
void TraceWriter::on_attr(int32_t attr, int32_t on) {
    line(out_, "SoAttr", {{"attr", attr}, {"on", on}});
}
void TraceWriter::on_pitch(int32_t value) { line(out_, "SoPitch", {{"value", value}}); }
void TraceWriter::on_align(int32_t align) { line(out_, "SoAlign", {{"align", align}}); }
void TraceWriter::on_indents(int32_t left, int32_t right, int32_t first) {
    line(out_, "SoIndents", {{"left", left}, {"right", right}, {"first", first}});
}
void TraceWriter::on_tabs_begin() { line(out_, "SoTabsBegin"); }
void TraceWriter::on_tabs_end() { line(out_, "SoTabsEnd"); }
void TraceWriter::on_tab(const SoTabStop &s) {
    line(out_, "SoTab",
         {{"type", s.type},
          {"alignChar", s.alignChar},
          {"leader", s.leader},
          {"position", s.position}});
}
void TraceWriter::on_margins(int32_t left, int32_t right) {
    line(out_, "SoMargins", {{"left", left}, {"right", right}});
}
void TraceWriter::on_break(int32_t kind, int32_t flags) {
    line(out_, "SoBreak", {{names::kBreak[0], kind}, {names::kBreak[1], flags}});
    // The break's own line is already in the buffer here, so the final flush takes it along.
    if (kind == 2)
        out_.flush();
    else
        out_.maybe_flush();
}
void TraceWriter::on_section(int32_t section) {
    line(out_, "SoSection", {{names::kSection[0], section}});
}
void TraceWriter::on_spacing(int32_t kind, int32_t spacing, int32_t before, int32_t after) {
    line(out_, "SoSpacing",
         {{names::kSpacing[0], kind},
          {names::kSpacing[1], spacing},
          {names::kSpacing[2], before},
          {names::kSpacing[3], after}});
}

}  // namespace dxconv
