// Character escapes of sets 2, 3 and 4, translated to code page 437.
//
// The escape is the bytes after the set digit up to and including the first
// "M"; only its first three bytes matter: "|" and ";" to ">" name the
// source bytes 0x7B to 0x7E through the bar map, "@" NUL is a filler pair
// before the source byte, and anything else is the source byte itself.
#include <algorithm>
#include <cstring>
#include <span>

#include "decoder/dx_codes.h"
#include "decoder/char_tables.h"
#include "decoder/read_call.h"
#include "decoder/record_reader.h"

namespace dx {

namespace {

constexpr int kKeptBytes = 20;

const CharMap *map_of(int32_t set) {
    switch (set) {
        case kCharSet2: return &kSet2Map;
        case kCharSet3: return &kSet3Map;
        case kCharSet4: return &kSet4Map;
        default:
            // Any set but 2, 3 and 4 has no map: the escape is read all the
            // same and no character comes of it.
            return nullptr;
    }
}

int32_t look_up(const CharMap &map, uint8_t source) {
    if (source < map.lowest || source > map.highest) return 0;
    return DxInit[map.first + (source - map.lowest)];
}

}  // namespace

int32_t char_thing(VwCharStream *s, int32_t set, DxProc *p) {
    // Read through the "M" (or the end of data); keep the first 20 bytes,
    // the end of data as 0xFF.
    uint8_t kept[kKeptBytes] = {};
    int count = 0;
    const std::span<const uint8_t> ahead = content_ahead(s, p);
    if (const size_t end = find_byte(ahead, kSequenceEnd); end < ahead.size()) {
        // The whole escape lies in the buffer.
        const size_t n = end + 1;
        count = static_cast<int>(std::min<size_t>(n, kKeptBytes));
        std::memcpy(kept, ahead.data(), static_cast<size_t>(count));
        take_ahead(s, p, n);
    } else {
        int32_t c;
        do {
            c = next_byte(s, p);
            if (count < kKeptBytes) kept[count++] = static_cast<uint8_t>(c);
        } while (c != kSequenceEnd && c != kEndOfData);
    }

    const CharMap *map = map_of(set);
    if (map == nullptr) return 0;
    const uint8_t b0 = kept[0], b1 = kept[1], b2 = kept[2];

    if (b0 == kControlLead) {
        if (count < 2 || b1 < kBarMapLow || b1 > kBarMapHigh) return 0;
        return DxInit[kBarMapFirst + (set - kCharSet2) * kBarMapRow + (b1 - kBarMapLow)];
    }
    const uint8_t source = (b0 == kFiller && count >= 3 && b1 == kFillerSecond) ? b2 : b0;
    return look_up(*map, source);
}

}  // namespace dx

extern "C" int32_t do_char_thing(VwCharStream *s, int32_t set, DxProc *p) {
    return s != nullptr && p != nullptr ? dx::char_thing(s, set, p) : 0;
}
