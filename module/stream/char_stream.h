// The buffered character stream over one host block file.
//
// The decoder takes a document one byte at a time and often steps back by
// one or two bytes, so the stream holds 2048 bytes of the file and serves
// single bytes and moves inside them without asking the host.
#pragma once

#include <cstdint>
#include <span>

#include "dxfilter/dxfilter.h"

inline constexpr uint32_t kStreamBufferSize = 2048;

namespace dx {
struct BufferRun;
}

struct VwCharStream {
    // Bytes of `buf` after `cursor` not yet read; goes below zero with every
    // read made at the end of data.
    int16_t count;
    // Valid bytes in `buf`, 0 to 2048.
    uint32_t bufLen;
    // File position of the first byte of `buf`.
    uint32_t bufStart;
    uint8_t buf[kStreamBufferSize];
    // The next byte to be read; meaningful only while `count` is above 0.
    uint8_t *cursor;
    HostFile hostFile;
    // The run of bytes being handed to the host straight from `buf`, or null.
    const dx::BufferRun *run;
    // Refills that gave no byte (the end of data or a failed read) and
    // failed host moves and tells, counted so that a reader can tell a
    // read that met neither from one that did.  Wraps; only compared.
    uint32_t troubles;
};

namespace dx {

// The refill behind `stream_getc`; the exported `vxfilbuf` is this.
int32_t stream_refill(VwCharStream *s);

// One byte: a decrement, a test and a byte load while bytes are buffered.
inline int32_t stream_getc(VwCharStream *s) {
    if (--s->count >= 0) return *s->cursor++;
    return stream_refill(s);
}

// One step back, directly after a read.  After a read that returned a byte
// the cursor points at that byte again; after a read that returned -1 only
// the position that read counted is taken back (the cursor is not used
// while `count` is below 1).  A step back that would leave the buffered
// bytes (a misuse, e.g. right after a move) changes nothing.
inline void stream_ungetc(VwCharStream *s) {
    if (s->count < 0) {
        ++s->count;
    } else if (static_cast<uint32_t>(s->count) < s->bufLen) {
        ++s->count;
        --s->cursor;
    }
}

// The bytes buffered ahead of the cursor, not yet read: what the decoder's
// fast paths look at and take without a call per byte.  Empty while
// `count` is 0 or below.
inline std::span<const uint8_t> stream_ahead(const VwCharStream *s) {
    if (s->count <= 0) return {};
    return {s->cursor, static_cast<size_t>(s->count)};
}

// Takes `n` bytes of stream_ahead as that many reads would.
inline void stream_skip_ahead(VwCharStream *s, int16_t n) {
    s->count = static_cast<int16_t>(s->count - n);
    s->cursor += n;
}

// The stream's position: bufStart + bufLen - count, count taken as signed.
inline uint32_t stream_tell(const VwCharStream *s) {
    return s->bufStart + s->bufLen - static_cast<uint32_t>(static_cast<int32_t>(s->count));
}

// Where a move counts from: the values of VwCharSeek and of the host's seek.
enum : int16_t {
    kFromStart = 0,
    kFromHere = 1,
    kFromEnd = 2,  // the end is where the host says it is
};

// Moves of the character stream, used by the host entries and the decoder.
// whence kFromHere: from the current position; kFromEnd: from the end of the
// file (the host's answer); any other value: from the start.  0, or -1 when
// the host fails to move or to report its position.
int32_t stream_seek(VwCharStream *s, int32_t offset, int16_t whence);

// An absolute move whose result the caller does not need (giving back a
// look-ahead, re-reading a ruler).
inline void stream_return_to(VwCharStream *s, uint32_t pos) {
    stream_seek(s, static_cast<int32_t>(pos), kFromStart);
}

// A run of bytes that the decoder hands to the host straight from the
// buffer, one routine call per byte.  The run keeps the stream's count and
// cursor, and the record count, to itself and writes them back when it
// ends; while it calls the host, `at` points to where it keeps the place of
// the byte being handed out.  So a host that asks for the position or the
// record count from inside its routine gets what it would get with no run:
// the values after that byte.
struct BufferRun {
    // Where the place of the byte being handed out is kept; null while no
    // byte is being handed out.
    const uint8_t *const *at = nullptr;
    // Generation 3.0: the address just past the current record's content
    // (it may lie beyond the buffer), so the record count after the byte at
    // *at is recordEnd - (*at + 1).
    bool framed = false;
    uintptr_t recordEnd = 0;
};

// A run of bytes taken from stream_ahead begins: until it ends, a host that
// asks for the position gets it through `run`.
inline void stream_begin_run(VwCharStream *s, const BufferRun *run) { s->run = run; }

// The run ends after taking `taken` bytes of stream_ahead.
inline void stream_end_run(VwCharStream *s, int16_t taken) {
    s->run = nullptr;
    stream_skip_ahead(s, taken);
}

// The troubles met so far: a reader compares two counts to tell whether
// anything went wrong between them.
inline uint32_t stream_troubles(const VwCharStream *s) { return s->troubles; }

// The host file the stream reads.
inline HostFile stream_file(const VwCharStream *s) { return s->hostFile; }

// The position as a host sees it: stream_tell, or, from inside a routine
// called by a run, the position after the byte being handed out.
inline uint32_t stream_position(const VwCharStream *s) {
    const BufferRun *r = s->run;
    if (r == nullptr || r->at == nullptr) return stream_tell(s);
    return s->bufStart + static_cast<uint32_t>(*r->at - s->buf) + 1;
}

}  // namespace dx
