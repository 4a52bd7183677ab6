// The body's content bytes as the module's record reader takes them, over
// raw bytes the host holds itself (a prefix in memory, a file through
// peeks).  The same framing rules as the reader, so that what the host
// judges (is this a DX body, what stands after the end marker) is what the
// module will read, together with what the framing met on the way: record
// lengths out of range, a body cut short.
//
//   generation 3.0: records of a 16-bit little-endian length and that many
//     content bytes.  A length is taken as a signed 16-bit count: 1 to
//     32,768 frame a whole record; 0 or 32,769 to 65,535 give one content
//     byte, and the next length follows it.
//   generation 3.1: lines; a byte 13 and the byte after it are dropped,
//     one pair per content byte taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxhost {

constexpr size_t kHeaderBytes = 118;    // the header; the body starts here in both generations
constexpr uint8_t kMark30 = 0x74;       // byte 0 "t": generation 3.0 and below
constexpr uint32_t kMaxRecord = 32768;  // the longest record the 3.0 reader takes whole
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndMarkerByte = 0xFF;  // two in a row end the document

// What the framing met while the body was read.
struct FramingNotes {
    enum class Cut {
        None,     // the bytes ended where a record length or a line was due
        Length,   // inside a record length
        Record,   // inside a record's content
        LineEnd,  // a byte 13 with no byte after it
    };
    Cut cut = Cut::None;
    uint64_t cutAt = 0;                // offset of the record's length (3.0) or of the 13 (3.1)
    uint64_t missing = 0;              // bytes of the record that are not there (Cut::Record)
    uint64_t records = 0;              // 3.0: record lengths read
    uint32_t firstLength = 0;          // 3.0: the first of them
    uint64_t brokenLengths = 0;        // 3.0: lengths out of 1..32,768
    uint64_t firstBrokenAt = 0;        // offset of the first of them
    uint32_t firstBrokenLength = 0;    // its value
    uint64_t lineEnds = 0;             // 3.1: pairs dropped
    uint64_t lineEndsWithoutFeed = 0;  // 3.1: of them, a 13 not followed by 10
};

// Raw bytes in memory: `n` bytes at `p` standing at file offset `base`.
class SpanBytes {
  public:
    SpanBytes(const uint8_t *p, size_t n, uint64_t base) : p_(p), n_(n), base_(base) {}
    [[gnu::always_inline]] int next() { return at_ < n_ ? p_[at_++] : -1; }
    // The file offset of the next byte.
    uint64_t offset() const { return base_ + at_; }

  private:
    const uint8_t *p_;
    size_t n_;
    uint64_t base_;
    size_t at_ = 0;
};

// `Source` has int next() (a byte, or -1 at the end) and uint64_t offset().
template <typename Source>
class BodyReader {
  public:
    // `recCount` is the 3.0 reader's count of the current record's bytes
    // still to come (0 at the start of the body).
    BodyReader(Source &src, bool gen30, int16_t recCount = 0)
        : src_(src), gen30_(gen30), recCount_(recCount) {}

    // The next content byte, or -1 at the end of the bytes.  Inlined: it is
    // called for every byte identification looks at.
    [[gnu::always_inline]] int next() { return gen30_ ? next_30() : next_31(); }
    const FramingNotes &notes() const { return notes_; }
    uint64_t offset() const { return src_.offset(); }

  private:
    [[gnu::always_inline]] int next_31() {
        const uint64_t at = src_.offset();
        int c = src_.next();
        if (c != kCarriageReturn) return c;
        const int companion = src_.next();
        if (companion < 0) {
            notes_.cut = FramingNotes::Cut::LineEnd;
            notes_.cutAt = at;
            return -1;
        }
        ++notes_.lineEnds;
        if (companion != kLineFeed) ++notes_.lineEndsWithoutFeed;
        return src_.next();
    }

    [[gnu::always_inline]] int next_30() {
        int c;
        if (recCount_ > 0) {
            c = src_.next();
            if (c < 0 && notes_.cut == FramingNotes::Cut::None) {
                notes_.cut = FramingNotes::Cut::Record;
                notes_.cutAt = recordAt_;
                notes_.missing = static_cast<uint64_t>(recCount_);
            }
        } else {
            const uint64_t at = src_.offset();
            const int low = src_.next();
            if (low < 0) return -1;  // the bytes end where a length is due
            const int high = src_.next();
            if (high < 0) {
                if (notes_.cut == FramingNotes::Cut::None) {
                    notes_.cut = FramingNotes::Cut::Length;
                    notes_.cutAt = at;
                }
                return -1;
            }
            const uint32_t length = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 8;
            if (notes_.records++ == 0) notes_.firstLength = length;
            if (length < 1 || length > kMaxRecord) {
                if (notes_.brokenLengths++ == 0) {
                    notes_.firstBrokenAt = at;
                    notes_.firstBrokenLength = length;
                }
            }
            recordAt_ = at;
            recCount_ = static_cast<int16_t>(length);
            c = src_.next();
            if (c < 0 && notes_.cut == FramingNotes::Cut::None) {
                notes_.cut = FramingNotes::Cut::Record;
                notes_.cutAt = at;
                notes_.missing = length >= 1 && length <= kMaxRecord ? length : 1;
            }
        }
        recCount_ = static_cast<int16_t>(recCount_ - 1);
        return c;
    }

    Source &src_;
    bool gen30_;
    int16_t recCount_;
    uint64_t recordAt_ = 0;
    FramingNotes notes_;
};

}  // namespace dxhost
