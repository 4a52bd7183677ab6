#include "host/identify.h"
#include "host/unique_fd.h"

#include "host/damage.h"
#include "host/file_kind.h"
#include "host/host_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dxhost {

static_assert(FdFile::kFirstLookBytes == kIdentifyBytes,
              "a stream is judged from the bytes a file is judged from");

namespace {

struct GenerationName {
    const char *generation;
    const char *formatName;
};
constexpr GenerationName kGeneration30 = {"3.0", "DEC DX 3.0 and below"};
constexpr GenerationName kGeneration31 = {"3.1", "DEC DX 3.1"};

constexpr int kTab = 9;
constexpr int kSpace = 0x20;
constexpr int kAt = 0x40;              // "@": the filler pair "@" NUL after a lead byte
constexpr int kLeadControl = 0x7C;     // "|"
constexpr int kLeadMode = 0x7B;        // "{"
constexpr int kFirstModeCode = 35;     // the mode codes that switch something on or off: 35 to 43
constexpr int kLastModeCode = 43;      // (34, '"', is left out: it ends quoted text too often)
constexpr int kFunctionEnd = 'M';      // "|H" ... "M"
constexpr int kRulerEnd = 'O';         // "|N" ... "O"
constexpr size_t kFunctionReach = 16;  // a function sequence ends within this many bytes
constexpr size_t kRulerReach = 96;     // so does a ruler record

Identity refused(std::string reason) {
    Identity id;
    id.reason = std::move(reason);
    return id;
}

Identity os_failure(int err) {
    Identity id = refused(std::strerror(err));
    id.osError = err;
    return id;
}

// What the content before the end marker shows.
struct Evidence {
    size_t content = 0;
    size_t zeros = 0;         // NUL bytes
    size_t loneZeros = 0;     // NUL bytes with no NUL beside them (UTF-16 text, binary)
    size_t controlBytes = 0;  // 1..31 other than tab, line feed and carriage return
    size_t lineFeeds = 0;     // line feed bytes in the content
    size_t high = 0;          // 0x80..0xFE
    size_t controls = 0;      // control sequences of the body syntax
    size_t strayLeads = 0;    // "|" or "{" followed by what no control begins with
};

bool is_ruler_byte(int c) { return c >= '0' && c <= kRulerEnd; }

// The letter after a "|" at `i`, past one filler pair ("@" NUL, CR LF); -1
// when the content ends first.  `*at` receives its index.
int control_letter(const uint8_t *c, size_t n, size_t i, size_t *at) {
    size_t j = i + 1;
    if (j + 1 < n &&
        ((c[j] == kAt && c[j + 1] == 0) || (c[j] == kCarriageReturn && c[j + 1] == kLineFeed)))
        j += 2;
    *at = j;
    return j < n ? c[j] : -1;
}

// Whether a sequence closed by `end` closes within `reach` bytes after `from`,
// every byte between passing `ok`; true too when the content ends first.
template <typename Ok>
bool closes_within(const uint8_t *c, size_t n, size_t from, int end, size_t reach, Ok ok) {
    for (size_t k = from; k < n && k < from + reach; ++k) {
        if (c[k] == end) return true;
        if (!ok(c[k])) return false;
    }
    return from + reach > n;
}

// Judges one "|" at `i`: 1 a control, 0 neither (dropped letters, the end of
// the content), -1 a stray "|".
int judge_bar(const uint8_t *c, size_t n, size_t i) {
    size_t at;
    const int letter = control_letter(c, n, i, &at);
    switch (letter) {
        case -1: return 0;
        case 'I':
        case 'J':
        case 'L': return 1;
        case 'H':
            return closes_within(c, n, at + 1, kFunctionEnd, kFunctionReach,
                                 [](int) { return true; })
                       ? 1
                       : -1;
        case 'N':
            return closes_within(c, n, at + 1, kRulerEnd, kRulerReach, is_ruler_byte) ? 1 : -1;
        case 'K':
        case 'M': return 0;  // letters the reader drops, met in real documents
        default: return -1;
    }
}

// Judges one "{" at `i` the same way.
int judge_brace(const uint8_t *c, size_t n, size_t i) {
    size_t j = i + 1;
    if (j + 1 < n && c[j] == kAt && c[j + 1] == 0) j += 2;
    if (j >= n) return 0;
    if (c[j] >= kFirstModeCode && c[j] <= kLastModeCode) return 1;
    return c[j] == '"' ? 0 : -1;
}

Evidence weigh(const uint8_t *c, size_t n) {
    Evidence e;
    e.content = n;
    for (size_t i = 0; i < n; ++i) {
        const int b = c[i];
        if (b == 0) {
            ++e.zeros;
            const bool filler =
                i >= 2 && c[i - 1] == kAt && (c[i - 2] == kLeadControl || c[i - 2] == kLeadMode);
            if (!filler && (i == 0 || c[i - 1] != 0) && (i + 1 == n || c[i + 1] != 0))
                ++e.loneZeros;
        } else if (b == kLineFeed) {
            ++e.lineFeeds;
        } else if (b < kSpace && b != kTab && b != kCarriageReturn) {
            ++e.controlBytes;
        } else if (b >= 0x80 && b != kEndMarkerByte) {
            ++e.high;
        } else if (b == kLeadControl || b == kLeadMode) {
            const int j = b == kLeadControl ? judge_bar(c, n, i) : judge_brace(c, n, i);
            if (j > 0) ++e.controls;
            if (j < 0) ++e.strayLeads;
        }
    }
    return e;
}

// Why content is not a DX body, or "" when it may be one.
// `chained`: 3.0 record lengths that chain through the bytes, which no
// other kind of file does by chance; it stands in for control sequences.
std::string not_a_body(const Evidence &e, bool gen30, bool marker, bool chained,
                       uint64_t lineEnds) {
    const size_t n = e.content;
    if (n == 0) return "";
    if (e.zeros == n) return "its body is zero bytes";
    if ((e.controlBytes + e.loneZeros) * 32 > n) return "its body holds binary data";
    if (e.zeros * 2 > n) return "its body is mostly zero bytes";
    if (e.high * 4 > n) return "its body is mostly bytes above 127, not DX text";
    if (!gen30 && e.lineFeeds >= 2 && e.lineFeeds > lineEnds)
        return "its lines end in a line feed alone, not in a byte 13 and one more";
    if (e.controls == 0 && !marker) {
        if (!gen30) return "lines of text with no DX control sequence (a text file)";
        if (!chained) return "no DX control sequence in its body, and no records that chain";
        if (e.lineFeeds >= 2) return "lines of text in records with no DX control sequence";
    }
    if (e.strayLeads > 2 * e.controls + 4) return "its \"|\" and \"{\" bytes are not DX controls";
    return "";
}

std::string framing_damage(const FramingNotes &f, bool wholeFile, bool marker) {
    if (f.brokenLengths)
        return "broken record framing: a record length of " + std::to_string(f.firstBrokenLength) +
               " at byte " + std::to_string(f.firstBrokenAt);
    if (!wholeFile || marker) return "";
    switch (f.cut) {
        case FramingNotes::Cut::Length:
            return "cut short inside a record length at byte " + std::to_string(f.cutAt);
        case FramingNotes::Cut::Record:
            return "cut short inside a record at byte " + std::to_string(f.cutAt) + " (" +
                   std::to_string(f.missing) + " bytes missing)";
        case FramingNotes::Cut::LineEnd: return "cut short inside a line end";
        case FramingNotes::Cut::None: break;
    }
    return "";
}

}  // namespace

Identity identify(const uint8_t *head, size_t n) { return identify(head, n, n < kIdentifyBytes); }

Identity identify(const uint8_t *head, size_t n, bool wholeFile) {
    if (n == 0) return refused("empty file");
    if (n < kHeaderBytes) return refused("shorter than the 118-byte header");
    const bool gen30 = head[0] == kMark30;

    // The content before the end marker, through the generation's framing.
    SpanBytes raw(head + kHeaderBytes, n - kHeaderBytes, kHeaderBytes);
    BodyReader<SpanBytes> reader(raw, gen30);
    uint8_t content[kIdentifyBytes];
    size_t len = 0;
    bool marker = false;
    for (int c = reader.next(); c >= 0 && len < sizeof content; c = reader.next()) {
        if (c == kEndMarkerByte && len > 0 && content[len - 1] == kEndMarkerByte) {
            marker = true;
            --len;
            break;
        }
        content[len++] = static_cast<uint8_t>(c);
    }
    const FramingNotes framing = reader.notes();
    // What stands after the marker, when these bytes hold all of it.
    std::string after;
    if (marker && wholeFile) after = after_marker_warning(scan_after_marker(reader));

    const Evidence e = weigh(content, len);
    // Record lengths that hold up: a whole record and the length of the
    // next, or a first length whose high byte is no text (two bytes of text
    // make a length of 8,224 or more, so that a text file beginning with
    // "t" runs its first record past these bytes).
    const bool firstFits =
        framing.records > 0 && (framing.brokenLengths == 0 || framing.firstBrokenAt > kHeaderBytes);
    const bool chained =
        gen30 && firstFits &&
        (framing.records >= 2 || (framing.records == 1 && (framing.firstLength >> 8) < kSpace));
    const std::string notBody = not_a_body(e, gen30, marker, chained, framing.lineEnds);
    if (!notBody.empty()) {
        const FileKind kind = file_kind(head, n, false);  // described only when it is named
        return refused(kind.generic() ? notBody : file_description(head, n));
    }
    // A DX body: only an archive overrules it, and libmagic is asked only
    // where the bytes might be one.
    if (may_be_archive(head, n) && file_kind(head, n, false).archive())
        return refused(file_description(head, n));

    const GenerationName &g = gen30 ? kGeneration30 : kGeneration31;
    Identity id;
    id.dx = true;
    id.generation = g.generation;
    id.formatName = g.formatName;
    id.reason = framing_damage(framing, wholeFile, marker);
    if (id.reason.empty()) id.reason = after;
    id.damaged = !id.reason.empty();
    return id;
}

bool first_look_is_dx(const uint8_t *head, size_t n, std::string *why) {
    const Identity id = identify(head, n);
    if (!id.dx && why) *why = "not a DX document (" + id.reason + ")";
    return id.dx;
}

Identity identify_file(const std::string &path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file) return os_failure(errno);
    const int fd = file.get();
    struct stat st;
    if (fstat(fd, &st) != 0) return os_failure(errno);
    if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
    // A FIFO or a device is read as it comes: wait for its bytes, not for
    // the open.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    uint8_t head[kIdentifyBytes];
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t r = S_ISREG(st.st_mode)
                        ? ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got))
                        : ::read(fd, head + got, sizeof head - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
        if (S_ISREG(st.st_mode) && got >= static_cast<uint64_t>(st.st_size))
            break;  // nothing past the known end
    }
    return identify(head, got);
}

}  // namespace dxhost
