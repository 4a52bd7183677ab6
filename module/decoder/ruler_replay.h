// What the last ruler read again produced, kept in the instance so that the
// next re-send of the same ruler plays it back instead of moving the stream
// to the ruler, reading it through the record reader and parsing it.
//
// A replay makes the host calls of the read it stands for, in their order
// and with their values, and leaves the instance as that read left it.  It
// is used only while its key holds: the same stream and host file, the
// ruler's place and record count, the generation, and every value of the
// instance that a ruler read depends on (the left and right indents and the
// alignment in force).  The key is dropped whenever a document is opened or
// the instance is bound to a file, and a read that met the end of the data
// or any host failure (a short read, a failed move or tell) is never kept:
// such a ruler is read afresh each time, exactly as without the room.  The
// room lives outside DxSave, so no checkpoint carries it.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

// A ruler keeps at most 99 stops; its letters may send spacing and
// alignment any number of times: a ruler that sends more than the room
// holds is not kept.
inline constexpr int kRulerStopRoom = 99;
inline constexpr int kRulerEarlyRoom = 24;

struct RulerKey {
    const VwCharStream *stream;
    HostFile file;
    uint32_t pos;
    int16_t recCount;
    int16_t generation;
    int32_t leftIndent;
    int32_t rightIndent;
    uint8_t curAlign;

    bool operator==(const RulerKey &) const = default;
};

// A call made while the letters are read: SoSpacing or SoAlign.
struct RulerEarlyCall {
    enum Kind : uint8_t { Spacing, Align } kind;
    int32_t value;
};

struct RulerIndentsOut {
    int32_t left;
    int32_t right;
    int32_t first;
};

struct RulerReplay {
    bool valid;
    RulerKey key;
    // The calls, in their order: the early ones, the stops between
    // SoTabsBegin and SoTabsEnd, SoMargins, and up to two SoIndents.
    uint8_t earlyCount;
    uint8_t stopCount;
    uint8_t indentsCount;
    RulerEarlyCall early[kRulerEarlyRoom];
    SoTabStop stops[kRulerStopRoom];  // as the host is given them
    RulerIndentsOut indents[2];
    // The layout values the read leaves (the stops go to tabPos as sent).
    int32_t leftIndent;
    int32_t rightIndent;
    int32_t firstIndent;
    uint16_t lineSpacing;
    uint8_t curAlign;
};

}  // namespace dx
