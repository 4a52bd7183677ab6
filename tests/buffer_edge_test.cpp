// Control sequences cut anywhere by the edge of the stream's buffer, by a
// record edge or by a line end decode exactly as sequences that lie whole in
// the buffer: the decoder takes a whole sequence straight from the buffer
// where it can and reads it byte by byte where it cannot, and a host must
// not be able to tell the two apart.  The reference is the same document
// read by a host whose reads give one byte each, so that nothing but the
// byte-at-a-time way is ever possible; the host of the test records every
// routine call with the position and the record count it sees from inside
// the call, and the checkpoint after every read call.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dxfilter/dxfilter.h"
#include "support/dx_doc.h"
#include "support/mem_file.h"

namespace {

using namespace std::literals;
using dxt::Bytes;

// The bytes the stream holds of the file at a time.
constexpr size_t kStreamBufferSize = 2048;
using dxt::MemFile;

// What the host saw: one line per routine call and per read call.
struct Seen {
    VwCharStream *s = nullptr;
    DxProc *p = nullptr;
    std::vector<std::string> lines;

    void add(const char *what, long a = 0, long b = 0, long c = 0) {
        DxSave cp{};
        VwGetData(&cp, p);
        VwStreamTell(s, p);
        DxSave told{};
        VwGetData(&told, p);
        lines.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) +
                        " " + std::to_string(c) + " at " + std::to_string(VwCharTell(s)) + "/" +
                        std::to_string(told.savedPos) + " rec " + std::to_string(cp.recCount));
    }
};

Seen &seen(VwUser u) { return *reinterpret_cast<Seen *>(u); }

int32_t on_char(int32_t ch, VwUser u, VwUser) { return seen(u).add("char", ch), 0; }
int32_t on_special(int32_t code, int32_t n, VwUser u, VwUser) {
    return seen(u).add("special", code, n), 0;
}
int32_t on_attr(int32_t a, int32_t on, VwUser u, VwUser) { return seen(u).add("attr", a, on), 0; }
int32_t on_one(int32_t v, VwUser u, VwUser) { return seen(u).add("value", v), 0; }
int32_t on_indents(int32_t l, int32_t r, int32_t f, VwUser u, VwUser) {
    return seen(u).add("indents", l, r, f), 0;
}
int32_t on_tab(const SoTabStop *t, VwUser u, VwUser) {
    return seen(u).add("tab", t->type, t->position), 0;
}
int32_t on_none(VwUser u, VwUser) { return seen(u).add("tabs"), 0; }
int32_t on_margins(int32_t l, int32_t r, VwUser u, VwUser) {
    return seen(u).add("margins", l, r), 0;
}
int32_t on_spacing(int32_t k, int32_t v, int32_t, int32_t, VwUser u, VwUser) {
    return seen(u).add("spacing", k, v), 0;
}
int32_t on_break(int32_t kind, int32_t, VwUser u, VwUser) {
    seen(u).add("break", kind);
    return kind == SO_BREAK_PARAGRAPH ? 1 : 0;  // every read call ends at a paragraph end
}

template <typename Fn>
void set(DxProc *p, int16_t id, Fn fn) {
    VwSetSoRtn(id, reinterpret_cast<SoRtn>(fn), p);
}

// Every read call to the end of the document, read with host reads of at
// most `chunk` bytes.
std::vector<std::string> decode(const Bytes &doc, uint32_t chunk) {
    MemFile file(doc);
    file.logging = false;
    file.maxChunk = chunk;
    Seen seen;
    seen.p = VwAllocProc();
    VwLocalUp(file.handle(), &seen.s, seen.p);
    set(seen.p, SO_CHAR, on_char);
    set(seen.p, SO_SPECIAL, on_special);
    set(seen.p, SO_ATTR, on_attr);
    set(seen.p, SO_PITCH, on_one);
    set(seen.p, SO_ALIGN, on_one);
    set(seen.p, SO_INDENTS, on_indents);
    set(seen.p, SO_TABS_BEGIN, on_none);
    set(seen.p, SO_TABS_END, on_none);
    set(seen.p, SO_TAB, on_tab);
    set(seen.p, SO_MARGINS, on_margins);
    set(seen.p, SO_SPACING, on_spacing);
    set(seen.p, SO_BREAK, on_break);
    VwSetUser(reinterpret_cast<VwUser>(&seen), 0, seen.p);
    EXPECT_EQ(VwStreamOpen(seen.s, 0, 0, nullptr, seen.p), 0);
    for (size_t call = 0; call < doc.size() + 8; ++call) {
        VwStreamRead(seen.s, seen.p);
        seen.add("read");
        if (VwCharTell(seen.s) >= doc.size()) break;
    }
    HostFile back = nullptr;
    VwLocalDown(seen.s, &back, seen.p);
    VwFreeProc(seen.p);
    return seen.lines;
}

// Every kind of sequence that the decoder takes whole from the buffer,
// with the variants that make it read on, look back or step back.
const std::string_view kSequences[] = {
    "word|Ione{#two{\"|J"sv,
    "|I{%tab context{$|Jx"sv,
    "{+|Jcentred{*|J"sv,
    "{)|L{(horizontal_pitch 12|L{*after|J"sv,
    "{)|L{(VERTICAL_PITCH 6|L{*after|J"sv,
    "{)|L{(horizontal_pitch 1x2|L{*one digit, then another|J"sv,
    "{)|L{(horizontal_pitch 123|L{*three digits|J"sv,
    "{)|L{(justify_on|L{*|J"sv,
    "{)|L{(other word|z|L{*|J"sv,
    "{+|Lsilenced|L{*|L|J"sv,
    "|H  Mspecial|H !skipped M|H 5M|H 1|J"sv,
    "|H 2aM|H 3AM|H 4jM|H 2|<M|H 4@\0jM|H 3|;M|J"sv,
    "|H #3|Mhidden|J|H $3|Mshown|J"sv,
    "|H #3|Mhidden |H $x |H $3|Mshown|J"sv,
    "|H #x not hidden M after|J"sv,
    "|@\0Jfiller|@\0I|@x|K|M\xff"
    "a\xff|J"sv,
    "|N5D4?E8C>AO ruler|J"sv,
    "{'|J   leading spaces|I  indent tab|J joined - {&|J"sv,
    "|I{'x|I  {&y|J"sv,
};

struct Framing {
    bool gen30;
    size_t len;  // record length (3.0) or line length (3.1)

    // Where content byte i lies in the file.
    size_t place(size_t i) const {
        if (gen30) return dxt::kBodyStart + i + 2 * (len == 0 ? 1 : i / len + 1);
        return dxt::kBodyStart + i + (len == 0 ? 0 : 2 * (i / len));
    }
};

TEST(BufferEdge, SequencesCutAnywhereDecodeAsWholeOnes) {
    const Framing framings[] = {{true, 0}, {true, 300}, {true, 7}, {false, 0}, {false, 37}};
    for (const std::string_view seq : kSequences) {
        for (const Framing f : framings) {
            // The sequence starts at every place from 45 bytes before the
            // buffer's edge to just after it.
            size_t first = 0;
            while (f.place(first) + 45 < kStreamBufferSize) ++first;
            for (size_t lead = first; f.place(lead) <= kStreamBufferSize + 2; ++lead) {
                std::string content(lead, 'a');
                content += seq;
                content += " tail|J";
                const Bytes doc = f.gen30 ? dxt::dx30(content, f.len) : dxt::dx31(content, f.len);
                SCOPED_TRACE(::testing::Message() << "sequence \"" << seq << "\", generation "
                                                  << (f.gen30 ? "3.0" : "3.1") << " framed every "
                                                  << f.len << ", " << lead << " bytes before it");
                ASSERT_EQ(decode(doc, UINT32_MAX), decode(doc, 1));
            }
        }
    }
}

}  // namespace
