// The DX record reader: the content bytes of a document body, one at a
// time, with the framing of its generation removed.
//
// Generation 3.0 and below: a chain of records, each a 16-bit little-endian
// length and that many content bytes.  Generation 3.1: lines whose ends are
// a byte 13 and one more byte, whatever it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "decoder/dx_codes.h"
#include "decoder/dx_proc.h"
#include "stream/char_stream.h"

namespace dx {

// One line-end pair is dropped per call, no more: a 13 right after a dropped
// pair is content.
inline int32_t next_byte_31(VwCharStream *s) {
    int32_t c = stream_getc(s);
    if (c == kLineEnd) {
        stream_getc(s);
        c = stream_getc(s);
    }
    return c;
}

// The length of the next record is read at the first call after the last
// content byte of a record.  All arithmetic is 16-bit two's complement: a
// zero length leaves -1 (the byte after it is content and the next call
// reads a length again), a length of 32768 wraps to 32767 after its first
// byte.
inline int32_t next_byte_30(VwCharStream *s, DxProc *p) {
    int16_t &recCount = p->save.recCount;
    int32_t c;
    if (recCount > 0) {
        c = stream_getc(s);
    } else {
        const int32_t low = stream_getc(s);
        const int32_t high = stream_getc(s);
        recCount = static_cast<int16_t>(high * 256 + low);
        c = stream_getc(s);
    }
    recCount = static_cast<int16_t>(recCount - 1);
    return c;
}

// The next content byte 0..255, or -1 at the end of the data.
inline int32_t next_byte(VwCharStream *s, DxProc *p) {
    return p->dxVersion == kGeneration31 ? next_byte_31(s) : next_byte_30(s, p);
}

// One step back, directly after next_byte: the byte is read again, and the
// record count stays in step with the stream.
inline void step_back(VwCharStream *s, DxProc *p) {
    stream_ungetc(s);
    p->save.recCount = static_cast<int16_t>(p->save.recCount + 1);
}

// The control path's direct reads: the next content byte when it can be
// taken straight from the stream's buffer, i.e. it is buffered, inside the
// current record (3.0) and not a line end (3.1); -1 when it cannot (the
// caller then takes the byte-at-a-time path).  Nothing is consumed.
inline int32_t peek_direct(const VwCharStream *s, const DxProc *p) {
    const std::span<const uint8_t> ahead = stream_ahead(s);
    if (ahead.empty()) return -1;
    const int32_t c = ahead.front();
    if (p->dxVersion == kGeneration31) return c == kLineEnd ? -1 : c;
    return p->save.recCount > 0 ? c : -1;
}

// Takes the byte that peek_direct showed, as next_byte would.
inline void take_direct(VwCharStream *s, DxProc *p) {
    stream_skip_ahead(s, 1);
    if (p->dxVersion != kGeneration31)
        p->save.recCount = static_cast<int16_t>(p->save.recCount - 1);
}

// What next_byte and step_back leave together for the byte that peek_direct
// showed: the stream where it was, and in generation 3.1 (where the read
// leaves the record count alone and the step back raises it) the record
// count one higher.
inline void look_direct(DxProc *p) {
    if (p->dxVersion == kGeneration31)
        p->save.recCount = static_cast<int16_t>(p->save.recCount + 1);
}

// Where the first `byte` lies in `bytes`: its index, or bytes.size().
inline size_t find_byte(std::span<const uint8_t> bytes, int32_t byte) {
    if (bytes.empty()) return 0;
    const void *m = std::memchr(bytes.data(), byte, bytes.size());
    return m == nullptr ? bytes.size()
                        : static_cast<size_t>(static_cast<const uint8_t *>(m) - bytes.data());
}

// The content bytes that can be taken straight from the stream's buffer, in
// order, with no framing among them: the buffered bytes, no further than the
// record's end (3.0) or the first line end (3.1).  Empty where the next
// content byte needs the record reader.  The handlers of whole sequences
// look into it and take a sequence at once where it lies inside.
inline std::span<const uint8_t> content_ahead(const VwCharStream *s, const DxProc *p) {
    const std::span<const uint8_t> ahead = stream_ahead(s);
    if (p->dxVersion != kGeneration31) {
        const int32_t rec = p->save.recCount;
        if (rec <= 0) return {};
        return ahead.first(std::min<size_t>(ahead.size(), static_cast<size_t>(rec)));
    }
    return ahead.first(find_byte(ahead, kLineEnd));
}

// Takes `n` bytes of content_ahead as the record reader would take them
// with `stepBacks` of its steps back among the reads (a step back raises
// the record count of generation 3.1, where reads leave it alone).
inline void take_ahead(VwCharStream *s, DxProc *p, size_t n, int32_t stepBacks = 0) {
    stream_skip_ahead(s, static_cast<int16_t>(n));
    if (p->dxVersion != kGeneration31)
        p->save.recCount = static_cast<int16_t>(p->save.recCount - static_cast<int32_t>(n));
    else
        p->save.recCount = static_cast<int16_t>(p->save.recCount + stepBacks);
}

// A place in the body to come back to: the stream position and the record
// count that belongs to it.
struct BodyMark {
    uint32_t pos;
    int16_t recCount;
};

inline BodyMark mark_here(const VwCharStream *s, const DxProc *p) {
    return {stream_tell(s), p->save.recCount};
}

inline void return_to(VwCharStream *s, DxProc *p, BodyMark m) {
    stream_return_to(s, m.pos);
    p->save.recCount = m.recCount;
}

}  // namespace dx
