/*
 * Turns the calls a document makes into lines of JSON: the call's name, then its arguments by name
 * and in order. The methods pass a name and values to line(), which formats them and appends the
 * result to the shared output buffer, so the lines keep the order of the calls. onBreak() also
 * decides when buffered lines move on.
 */
#include "writers/trace_writer.h"

#include <charconv>
#include <initializer_list>
#include <utility>

namespace dxconv {

namespace {
using Args = std::initializer_list<std::pair<const char *, int32_t>>;

// One call a line; built in a local buffer and written at once, since a
// document makes a call per character.
void line(OutBuffer &out, const char *call, Args args = {}) {
    // Neither put nor the loop below checks for room, so a new call has to fit: the longest line,
    // SoTab with four values of 11 characters, takes 104 bytes.
    char buf[256];
    char *p = buf;
    auto put = [&p](const char *s) {
        while (*s)
            *p++ = *s++;
    };
    put("{\"call\":\"");
    put(call);
    *p++ = '"';
    for (const auto &[name, value] : args) {
        put(",\"");
        put(name);
        put("\":");
        // to_chars adds no terminator; it returns the end of the digits, where the next piece
        // goes.
        p = std::to_chars(p, buf + sizeof buf, value).ptr;
    }
    put("}\n");
    out.put(std::string_view(buf, static_cast<size_t>(p - buf)));
}
} // namespace

void TraceWriter::onChar(int32_t ch) { line(out_, "SoChar", {{"ch", ch}}); }
void TraceWriter::onSpecial(int32_t code, int32_t one) {
    line(out_, "SoSpecial", {{"code", code}, {"one", one}});
}
void TraceWriter::onAttr(int32_t attr, int32_t on) {
    line(out_, "SoAttr", {{"attr", attr}, {"on", on}});
}
void TraceWriter::onPitch(int32_t value) { line(out_, "SoPitch", {{"value", value}}); }
void TraceWriter::onAlign(int32_t align) { line(out_, "SoAlign", {{"align", align}}); }
void TraceWriter::onIndents(int32_t left, int32_t right, int32_t first) {
    line(out_, "SoIndents", {{"left", left}, {"right", right}, {"first", first}});
}
void TraceWriter::onTabsBegin() { line(out_, "SoTabsBegin"); }
void TraceWriter::onTabsEnd() { line(out_, "SoTabsEnd"); }
void TraceWriter::onTab(const SoTabStop &s) {
    line(out_, "SoTab",
         {{"type", s.type}, {"alignChar", s.alignChar}, {"leader", s.leader},
          {"position", s.position}});
}
void TraceWriter::onMargins(int32_t left, int32_t right) {
    line(out_, "SoMargins", {{"left", left}, {"right", right}});
}
void TraceWriter::onBreak(int32_t kind, int32_t zero) {
    line(out_, "SoBreak", {{"kind", kind}, {"zero", zero}});
    // Kind 2 ends the document, so everything buffered goes out now; after other breaks it may
    // wait.
    if (kind == 2)
        out_.flush();
    else
        out_.maybeFlush();
}
void TraceWriter::onSection(int32_t zero) { line(out_, "SoSection", {{"zero", zero}}); }
void TraceWriter::onSpacing(int32_t three, int32_t spacing, int32_t zero1, int32_t zero2) {
    line(out_, "SoSpacing",
         {{"three", three}, {"spacing", spacing}, {"zero1", zero1}, {"zero2", zero2}});
}

} // namespace dxconv
