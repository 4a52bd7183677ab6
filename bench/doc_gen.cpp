/*
 * Builds whole synthetic documents in memory, repeatable from a seed. The small writers append
 * text and control sequences to one growing content vector, and all random choices come from a
 * single generator handed down by reference, so adding, dropping or reordering a draw changes
 * everything generated after it. make_document picks the writer for the wanted kind and repeats it
 * until the content is long enough; make_checkpoint_document lays out a fixed pattern instead.
 * Both then hand the content to frame_document, which writes the header first and cuts the content
 * into records or lines behind it. The content writers therefore know nothing of the framing.
 */
#include "doc_gen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace dxbench {

namespace {

constexpr uint8_t kMark30 = 0x74;  // "t": generation 3.0 and below
constexpr uint8_t kMark31 = 0x54;  // "T": anything else is generation 3.1
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

// splitmix64: small, fast and the same everywhere.
class Rng {
  public:
    // The multiplication wraps modulo 2^64, as unsigned arithmetic may. Seed 0 starts from state
    // 1.
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // lo .. hi
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Uses up one draw whatever the outcome. below() gives 0 to 99, so 3 percent means the values
    // 0, 1 and 2.
    bool chance(int percent) { return below(100) < percent; }

  private:
    // The whole state of the sequence. Pass the generator by reference: a copy would repeat the
    // same draws.
    uint64_t state_;
};

using Bytes = std::vector<uint8_t>;

// A plain literal converts to a view that ends at its first zero byte, so a sequence with a zero
// inside must come with its length.
void put(Bytes &out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
// `b` must not be `out` itself, since insert may not take its range from the vector it grows.
void put(Bytes &out, const Bytes &b) { out.insert(out.end(), b.begin(), b.end()); }

// clang-format off
constexpr std::array<std::string_view, 48> kWords = {
    "the",     "of",      "and",    "to",       "in",      "a",       "is",      "that",
    "for",     "it",      "as",     "was",      "with",    "be",      "by",      "on",
    "not",     "this",    "are",    "which",    "from",    "or",      "have",    "an",
    "they",    "more",    "one",    "were",     "all",     "would",   "there",   "their",
    "meeting", "report",  "office", "quarterly", "figures", "customer", "shipment", "please",
    "letter",  "regards", "budget", "schedule", "minutes", "terminal", "printer", "memo"};

// Words with letters of code page 437 above 0x7F, delivered unchanged.
constexpr std::array<std::string_view, 6> kAccented = {
    "caf\x82", "r\x82sum\x82", "fa\x87" "ade", "na\x8bve", "\x81" "ber", "m\x84rz"};
// clang-format on

void word(Bytes &out, Rng &rng, bool capital) {
    // Takes two draws, first which table, then which entry.
    std::string_view w =
        rng.chance(3) ? kAccented[rng.below(kAccented.size())] : kWords[rng.below(kWords.size())];
    const std::size_t at = out.size();
    put(out, w);
    // Only ASCII letters change: "caf\x82" gets a capital C, while a word that starts with a byte
    // above 0x7F stays as it is. out[at] exists because no table entry is empty.
    if (capital && out[at] >= 'a' && out[at] <= 'z') out[at] = static_cast<uint8_t>(out[at] - 0x20);
}

void words(Bytes &out, Rng &rng, int n) {
    for (int i = 0; i < n; ++i) {
        if (i) out.push_back(' ');
        word(out, rng, false);
    }
}

void sentence(Bytes &out, Rng &rng) {
    const int n = rng.between(4, 14);
    for (int i = 0; i < n; ++i) {
        if (i) out.push_back(' ');
        word(out, rng, i == 0);
        // The last word gets no comma and, through the short circuit, uses no draw for one.
        if (i + 1 < n && rng.chance(8)) out.push_back(',');
    }
    put(out, ". ");
}

// A ruler number: base 16, digits "0".."9" then ":" ";" "<" "=" ">" "?".
void ruler_number(Bytes &out, int n) {
    // Eight base-16 digits are enough for any non-negative 32-bit int. `n` must not be negative.
    char digits[8];
    int len = 0;
    do {
        // Digits come out lowest first and are written back in reverse. For 250 the loop stores
        // ':' (10) and then '?' (15), and the output is "?:". The do loop makes 0 come out as "0".
        digits[len++] = static_cast<char>('0' + (n & 15));
        n >>= 4;
    } while (n > 0);
    while (len) out.push_back(static_cast<uint8_t>(digits[--len]));
}

// A ruler record: left indent with the line spacing, the right edge with the
// alignment, maybe a first-line offset, and tab stops in columns.
void ruler(Bytes &out, Rng &rng, int minStops, int maxStops = 8) {
    // Repeated entries in these tables are weights: 'D' is drawn 2 times in 5, 'E' 2 in 3 and 'C'
    // 2 in 4.
    static constexpr char kSpacing[] = {'D', 'D', 'F', 'K', 'M'};
    static constexpr char kAlign[] = {'E', 'E', 'G'};
    static constexpr char kStop[] = {'C', 'C', 'B', 'A'};
    const int left = std::array{0, 0, 5, 10}[rng.below(4)];
    put(out, "|N");
    ruler_number(out, left);
    out.push_back(static_cast<uint8_t>(kSpacing[rng.below(5)]));
    ruler_number(out, std::array{60, 70, 72, 78}[rng.below(4)]);
    out.push_back(static_cast<uint8_t>(kAlign[rng.below(3)]));
    if (rng.chance(30)) {
        ruler_number(out, rng.between(1, 5));
        out.push_back('I');
    }
    const int stops = rng.between(minStops, maxStops);
    // Columns rise by 2 to 8 from left + 4. With at most 8 stops the last is no further than 10 +
    // 4 + 7 * 8 = 70, so the bound of 78 cuts the list short only for a larger `maxStops`.
    int col = left + 4;
    for (int i = 0; i < stops && col < 78; ++i) {
        ruler_number(out, col);
        out.push_back(static_cast<uint8_t>(kStop[rng.below(4)]));
        col += rng.between(2, 8);
    }
    out.push_back('O');
}

// A ruler of exactly `stops` tab stops, one column apart.
void wide_ruler(Bytes &out, Rng &rng, int stops) {
    static constexpr char kStop[] = {'C', 'C', 'B', 'A'};
    put(out, "|N5D");
    ruler_number(out, 250);
    put(out, "E");
    for (int i = 0; i < stops; ++i) {
        // Columns run 9, 11, 13 and so on; 99 stops end at 9 + 2 * 98 = 205, below the 250 written
        // above.
        ruler_number(out, 9 + 2 * i);
        out.push_back(static_cast<uint8_t>(kStop[rng.below(4)]));
    }
    out.push_back('O');
}

// "|J" must stay the only control sequence here: plain_text in dxbench_gen.cpp turns it into a
// line feed, drops other '|' pairs and would copy '{' sequences through as text.
void plain_piece(Bytes &out, Rng &rng) {
    const int n = rng.between(2, 8);
    for (int i = 0; i < n; ++i) sentence(out, rng);
    put(out, "|J");
}

// `wideRulers`: rulers of 60 to 99 stops; `rulers` false: none at all.
void typical_piece(Bytes &out, Rng &rng, bool rulers = true, bool wideRulers = false) {
    // With `rulers` false the short circuit skips the draw as well, so the same seed leads to
    // different text.
    if (rulers && rng.chance(10)) {
        if (wideRulers)
            wide_ruler(out, rng, rng.between(60, 99));
        else
            ruler(out, rng, 3);
    }
    const int lines = rng.between(1, 6);
    for (int l = 0; l < lines; ++l) {
        const int groups = rng.between(1, 3);
        for (int g = 0; g < groups; ++g) {
            // One draw picks the group's form: 15 percent "{#", 10 percent "{%", 3 percent "{+",
            // and the other 72 percent bare words.
            const int r = rng.below(100);
            const int n = rng.between(1, 6);
            if (r < 15) {
                put(out, "{#");
                words(out, rng, n);
                put(out, "{\"");
            } else if (r < 25) {
                put(out, "{%");
                words(out, rng, n);
                put(out, "{$");
            } else if (r < 28) {
                put(out, "{+");
                words(out, rng, n);
                put(out, "{*");
            } else {
                words(out, rng, n);
            }
            put(out, "|I");
        }
        words(out, rng, rng.between(2, 10));
        put(out, "|J");
    }
}

void keyword(Bytes &out, std::string_view command) {
    put(out, "{)|L{(");
    put(out, command);
    put(out, "|L{*");
}

// Every kind of control sequence, each leaving the modes as it found them.
void control_piece(Bytes &out, Rng &rng) {
    const int n = rng.between(4, 12);
    for (int i = 0; i < n; ++i) {
        Bytes w;
        // Drawn before the switch, so a case can write the same words twice. Cases that ignore `w`
        // still advance the generator by these draws.
        words(w, rng, rng.between(1, 3));
        // clang-format off
        switch (rng.below(30)) {
            case 0: ruler(out, rng, 4); break;
            case 1: put(out, "{#"); put(out, w); put(out, "{\""); break;
            case 2: put(out, "{%"); put(out, w); put(out, "{$"); break;
            case 3: put(out, "{+"); put(out, w); put(out, "{*"); break;
            case 4: put(out, "{)"); put(out, w); put(out, "{("); break;
            // The explicit length 4 keeps the zero byte and what follows it; without it the view
            // would end after "{@".
            case 5: put(out, std::string_view("{@\0%", 4)); put(out, w); put(out, std::string_view("{@\0$", 4)); break;
            case 6: put(out, "{@"); put(out, w); break;
            case 7: put(out, "{z{!{,"); break;
            case 8: put(out, "|I"); put(out, w); break;
            case 9: put(out, "|I{#"); put(out, w); put(out, "{&"); break;
            case 10: put(out, "|I{'"); put(out, w); put(out, "{&"); break;
            case 11: put(out, "{'"); put(out, w); put(out, "|J"); put(out, w); put(out, "{&"); break;
            // The index stays below the count of visible characters, so the literal's closing zero
            // is never picked. Change the bound together with the string.
            case 12: put(out, "|H 2"); out.push_back(static_cast<uint8_t>("ad!#0=gq"[rng.below(8)])); put(out, "M"); break;
            case 13: put(out, "|H 3"); out.push_back(static_cast<uint8_t>("$AGS`p"[rng.below(6)])); put(out, "M"); break;
            case 14: put(out, "|H 4"); out.push_back(static_cast<uint8_t>("jklmqx"[rng.below(6)])); put(out, "M"); break;
            case 15: put(out, "|H 2|<M"); break;
            case 16: put(out, std::string_view("|H 4@\0jM", 8)); break;
            case 17: put(out, "|H  M"); break;
            case 18: put(out, "|H !"); put(out, w); put(out, "M|H $xM|H 5M|H 1"); put(out, w); break;
            case 19: put(out, "|H #3|M"); put(out, w); put(out, "|J{#"); put(out, w); put(out, "|H $3|M"); break;
            case 20: keyword(out, "horizontal_pitch 12"); break;
            case 21: keyword(out, "vertical_pitch 6"); break;
            case 22: keyword(out, "JUSTIFY_ON"); break;
            case 23: put(out, "{+|J"); put(out, w); put(out, "{*"); break;
            case 24: put(out, "|L"); break;
            case 25: put(out, std::string_view("|@\0J", 4)); break;
            case 26: put(out, std::string_view("|@\0I", 4)); put(out, w); break;
            case 27: put(out, "|@x|K|M"); break;
            case 28: out.push_back(0xFF); put(out, w); break;
            // Taken for the draw 29. The range stops at 0xFE because 0xFF has the case above.
            default: out.push_back(static_cast<uint8_t>(rng.between(0x80, 0xFE))); put(out, "\x09}~"); break;
        }
        // clang-format on
        out.push_back(' ');
    }
    put(out, "|J");
}

void header(Bytes &out, int gen) {
    // assign discards whatever `out` held, so the header has to be written before any framed
    // content.
    out.assign(kHeaderSize, 0);
    out[0] = gen == 30 ? kMark30 : kMark31;
}

// Generation 3.0: records of a 16-bit little-endian length and at most
// `recordSize` content bytes; never an empty record (a zero length would be
// read as a record of one byte).
void frame_30(Bytes &out, const Bytes &content, std::size_t recordSize) {
    // Divides by `recordSize`, which must not be 0; frame_document sees to that.
    out.reserve(out.size() + content.size() + 2 * (content.size() / recordSize + 1));
    for (std::size_t at = 0; at < content.size(); at += recordSize) {
        // Only the last record can be shorter: 600 bytes at 256 per record give 256, 256 and 88.
        // Empty content gives no record at all.
        const std::size_t len = std::min(recordSize, content.size() - at);
        out.push_back(static_cast<uint8_t>(len & 0xFF));
        // The high byte fits because frame_document caps the record size at 32767. A length of 256
        // is written as 0x00 0x01.
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(at),
                   content.begin() + static_cast<std::ptrdiff_t>(at + len));
    }
}

// Generation 3.1: a line end, CR LF, after the first space past
// `lineLength` bytes (or anywhere past twice that), never right before a
// content CR (the reader would take the two for one line end and a byte).
void frame_31(Bytes &out, const Bytes &content, std::size_t lineLength) {
    out.reserve(out.size() + content.size() + 2 * (content.size() / lineLength + 1));
    // Counts content bytes since the last line end; the CR LF pairs are not included.
    std::size_t line = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const uint8_t c = content[i];
        out.push_back(c);
        ++line;
        const bool nextIsCR = i + 1 < content.size() && content[i + 1] == kCR;
        // With a length of 80, a space breaks the line from byte 80 on and any byte does from 160
        // on, even inside a control sequence. When a content CR follows, the break waits; `line`
        // keeps growing, so the next suitable byte takes it.
        if (!nextIsCR && ((line >= lineLength && c == ' ') || line >= 2 * lineLength)) {
            out.push_back(kCR);
            out.push_back(kLF);
            line = 0;
        }
    }
}

}  // namespace

const char *kind_name(Kind k) {
    switch (k) {
        case Kind::Plain: return "plain";
        case Kind::Typical: return "typical";
        case Kind::Control: return "control";
        case Kind::Rulers: return "rulers";
        case Kind::FarRuler: return "far_ruler";
    }
    return "?";
}

// Compares with kind_name, so each spelling is kept in one place. The match is exact, and `*out`
// is left alone on failure. A new kind must be added to the list below to be found.
bool parse_kind(const std::string &name, Kind *out) {
    for (Kind k : {Kind::Plain, Kind::Typical, Kind::Control, Kind::Rulers, Kind::FarRuler}) {
        if (name == kind_name(k)) {
            *out = k;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> frame_document(int gen, const std::vector<uint8_t> &content,
                                    std::size_t recordSize, std::size_t lineLength) {
    Bytes out;
    header(out, gen);
    if (gen == 30) {
        // A size of 0 would divide by zero in frame_30 and never advance its loop; anything above
        // 65535 would not fit the two length bytes.
        frame_30(out, content, std::clamp<std::size_t>(recordSize, 1, 32767));
    } else {
        frame_31(out, content, std::max<std::size_t>(lineLength, 1));
    }
    return out;
}

std::vector<uint8_t> make_document(const DocShape &shape) {
    Rng rng(shape.seed);
    // The framing adds about 2 bytes per record or line; aim the content at
    // the size that is left.
    const std::size_t per = shape.gen == 30 ? shape.recordSize : shape.lineLength;
    // The sizes are unsigned, so a request smaller than the header has to become 0 here instead of
    // wrapping round.
    const std::size_t body = shape.size > kHeaderSize ? shape.size - kHeaderSize : 0;
    // For 1048576 bytes in lines of 80, body is 1048458, which makes 12786 lines of 82, so 25572
    // bytes are set aside and want is 1022886.
    const std::size_t want = body - std::min(body, 2 * (body / (per + 2)));
    Bytes content;
    // The slack is for the last piece, which may run past `want`.
    content.reserve(want + 4096);
    if (shape.kind == Kind::FarRuler)
        wide_ruler(content, rng, 99);
    else if (shape.kind != Kind::Plain)
        ruler(content, rng, 8);
    // Whole pieces only, so the content never ends inside a sequence. Each kind needs a case that
    // appends something, or the loop would not end.
    while (content.size() < want) {
        switch (shape.kind) {
            case Kind::Plain: plain_piece(content, rng); break;
            case Kind::Typical: typical_piece(content, rng); break;
            case Kind::Control: control_piece(content, rng); break;
            case Kind::Rulers: typical_piece(content, rng, true, true); break;
            case Kind::FarRuler: typical_piece(content, rng, false); break;
        }
    }
    return frame_document(shape.gen, content, shape.recordSize, shape.lineLength);
}

std::vector<uint8_t> make_checkpoint_document(int gen, int stops, std::size_t distance,
                                              int paragraphs) {
    // The fixed seed gives the same sentences on every run.
    Rng rng(7);
    Bytes content;
    // Zero stops still writes a ruler, just an empty one; only a negative count leaves it out.
    if (stops >= 0) {
        put(content, "|N5D4?E");
        for (int i = 0; i < stops; ++i) {
            // Spreads the stops over columns 6 to 75: 8 stops give 6, 14, 23 up to 67. Above 70
            // stops the integer division makes some columns repeat. max() keeps the divisor from
            // being 0.
            ruler_number(content, 6 + (i * 70) / std::max(stops, 1));
            content.push_back('C');
        }
        content.push_back('O');
    }
    while (content.size() < distance) sentence(content, rng);
    // By now the content is at least `distance` bytes long, ruler included, and may exceed it by
    // part of a sentence.
    put(content, "First paragraph.|J");
    for (int i = 0; i < paragraphs; ++i) put(content, "x|J");
    return frame_document(gen, content);
}

}  // namespace dxbench
