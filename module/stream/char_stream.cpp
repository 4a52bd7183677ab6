// The buffered character stream: refill, moves and the exported byte
// operations.
#include "stream/char_stream.h"

#include <cstdlib>

#include "stream/host_file.h"

namespace dx {

namespace {

// Reads at the end of data lower `count` by one each, so that the position
// keeps rising as for byte reads.  Long before the 16-bit count could wrap
// (which would serve bytes that are not there), the deficit is moved into
// `bufStart`: the position stays the same and `count` starts again at -1.
constexpr int16_t kRebaseBelow = -30000;

void rebase_exhausted(VwCharStream *s) {
    const uint32_t pos = stream_tell(s);
    s->bufLen = 0;
    s->count = -1;
    s->bufStart = pos - 1;
}

}  // namespace

int32_t stream_refill(VwCharStream *s) {
    // The buffer just used up now lies behind the stream.
    s->bufStart += s->bufLen;

    // Never assume the host stands where the last read left it: a move from
    // the end leaves it elsewhere, and a new stream starts at 0 wherever the
    // file stands.  When the host cannot say where it stands, the read goes
    // on whatever the move reports.  When it says it stands elsewhere and
    // then fails to move, its bytes belong to another place: reading them
    // would hand them out as the bytes at `bufStart`, so nothing is read and
    // the read counts as one at the end of data (the next one asks again).
    uint32_t hostPos = 0;
    uint32_t got = 0;
    bool readable = true;
    if (!host_tell(s->hostFile, &hostPos)) {
        ++s->troubles;
        if (!host_seek(s->hostFile, kFromStart, static_cast<int32_t>(s->bufStart))) ++s->troubles;
    } else if (hostPos != s->bufStart) {
        readable = host_seek(s->hostFile, kFromStart, static_cast<int32_t>(s->bufStart));
    }

    if (readable && !host_read(s->hostFile, s->buf, kStreamBufferSize, &got)) got = 0;
    if (got > kStreamBufferSize) got = kStreamBufferSize;  // never trust more than asked
    s->bufLen = got;

    if (got == 0) {
        ++s->troubles;
        // `count` keeps the value the read gave it (below zero).
        if (s->count < kRebaseBelow) rebase_exhausted(s);
        return -1;
    }
    s->count = static_cast<int16_t>(got - 1);
    s->cursor = s->buf + 1;
    return s->buf[0];
}

int32_t stream_seek(VwCharStream *s, int32_t offset, int16_t whence) {
    uint32_t target;
    if (whence == kFromHere) {
        target = static_cast<uint32_t>(offset) + stream_tell(s);
    } else if (whence == kFromEnd) {
        // The end is where the host says it is; on failure nothing changes.
        if (!host_seek(s->hostFile, kFromEnd, offset) || !host_tell(s->hostFile, &target)) {
            ++s->troubles;
            return -1;
        }
    } else {
        target = static_cast<uint32_t>(offset);
    }

    // A move that lands inside the buffered bytes costs no host call.
    if (target >= s->bufStart && target - s->bufStart < s->bufLen) {
        const uint32_t into = target - s->bufStart;
        s->count = static_cast<int16_t>(s->bufLen - into);
        s->cursor = s->buf + into;
        return 0;
    }

    // Elsewhere: empty the buffer; the stream's position is the target even
    // when the host fails to move (the next refill asks it again).
    s->bufLen = 0;
    s->count = 0;
    const bool moved = host_seek(s->hostFile, kFromStart, static_cast<int32_t>(target));
    if (!moved) ++s->troubles;
    s->bufStart = target;
    return moved ? 0 : -1;
}

}  // namespace dx

namespace {

// The exported entries take a null stream, or the failure value of
// VwCharBlockOpen, as a stream that has nothing: reads give the end of
// data, moves and tells fail.  The decoder's own inline forms never see one.
bool usable(const VwCharStream *s) { return s != nullptr && s != VW_BAD_STREAM; }

}  // namespace

extern "C" {

VwCharStream *VwBlockToChar(HostFile f) {
    // A stream over no file could only fail at its first read.
    if (f == nullptr || f == VW_BAD_HOSTFILE) return nullptr;
    auto *s = static_cast<VwCharStream *>(std::calloc(1, sizeof(VwCharStream)));
    if (s == nullptr) return nullptr;
    s->count = 0;
    s->bufLen = 0;
    s->bufStart = 0;
    s->cursor = s->buf;
    s->hostFile = f;
    s->run = nullptr;
    s->troubles = 0;
    return s;
}

HostFile VwCharToBlock(VwCharStream *s) {
    if (!usable(s)) return nullptr;
    HostFile f = s->hostFile;
    std::free(s);
    return f;
}

int32_t vxgetc(VwCharStream *s) { return usable(s) ? dx::stream_getc(s) : -1; }

int32_t vxfilbuf(VwCharStream *s) { return usable(s) ? dx::stream_refill(s) : -1; }

void vxungetc(VwCharStream *s) {
    if (usable(s)) dx::stream_ungetc(s);
}

int32_t VwCharSeek(VwCharStream *s, int32_t offset, int16_t whence) {
    return usable(s) ? dx::stream_seek(s, offset, whence) : -1;
}

uint32_t VwCharTell(VwCharStream *s) { return usable(s) ? dx::stream_position(s) : 0xFFFFFFFFu; }

VwCharStream *VwCharBlockOpen(VwCharStream *s, const char *name, int16_t value) {
    if (!usable(s)) return VW_BAD_STREAM;
    HostFile f = VwBlockOpen(s->hostFile, name, value);
    if (f == VW_BAD_HOSTFILE) return VW_BAD_STREAM;
    VwCharStream *opened = VwBlockToChar(f);
    if (opened == nullptr) {
        // Nobody else holds the new file: close it rather than lose it.
        VwBlockClose(f);
        return VW_BAD_STREAM;
    }
    return opened;
}

int32_t VwCharBlockClose(VwCharStream *s) {
    HostFile f = VwCharToBlock(s);
    if (f != nullptr) VwBlockClose(f);
    return 0;
}

}  // extern "C"
