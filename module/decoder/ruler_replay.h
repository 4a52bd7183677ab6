// What the last ruler read again produced, kept in the instance so that the
// next re-send of the same ruler plays it back instead of moving the stream
// to the ruler, reading it through the record reader and parsing it.
//
// A replay makes the host calls of the read it stands for, in their order
// and with their values, and leaves the instance as that read left it.  It
// is used only while its key holds: the same stream and host file, the
// ruler's place and record count, the generation, and each value of the
// instance that the read consulted before the ruler set it (the left edge
// standing for a hanging indent or the indents, the right edge standing
// for the indents, the alignment standing for the first alignment letter).
// A value the read did not consult may differ: the read would not have
// looked at it.  The key is dropped whenever a document is opened or
// the instance is bound to a file, and a read that met the end of the data
// or any host failure (a short read, a failed move or tell) is never kept:
// such a ruler is read afresh each time, exactly as without the room.  A
// kept read does not outlive such a trouble met later on its stream
// either: once the host's reads or moves have begun to fail (or a file
// that went away reads as ended), a read of the ruler could meet the same,
// so the ruler is read afresh from then on.  The room lives outside DxSave,
// so no checkpoint carries it.
#pragma once

#include <cstdint>

#include "dxfilter/dxfilter.h"

namespace dx {

// A ruler keeps at most 99 stops; its letters may send spacing and
// alignment any number of times: a ruler that sends more than the room
// holds is not kept.
inline constexpr int kRulerStopRoom = 99;
inline constexpr int kRulerEarlyRoom = 24;

// The layout values a ruler read may consult or set, as bits.
enum RulerValue : uint8_t {
    kRulerValueLeft = 1,     // leftIndent
    kRulerValueRight = 2,    // rightIndent
    kRulerValueAlign = 4,    // curAlign
    kRulerValueSpacing = 8,  // lineSpacing (set only)
};

struct RulerPlace {
    const VwCharStream *stream;
    HostFile file;
    uint32_t pos;
    int16_t recCount;
    int16_t generation;

    bool operator==(const RulerPlace &) const = default;
};

// The values consulted (bits in `consulted`) as they stood before the read.
struct RulerInputs {
    uint8_t consulted;
    int32_t leftIndent;
    int32_t rightIndent;
    uint8_t curAlign;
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
    RulerPlace place;
    // The stream's trouble count when the read was kept: the kept read
    // stands only while it is unchanged.
    uint32_t troubles;
    RulerInputs inputs;
    uint8_t set;  // the values the read set (RulerValue bits); firstIndent always
    // The calls, in their order: the early ones, the stops between
    // SoTabsBegin and SoTabsEnd, SoMargins, and up to two SoIndents.
    uint8_t earlyCount;
    uint8_t stopCount;
    uint8_t indentsCount;
    RulerEarlyCall early[kRulerEarlyRoom];
    SoTabStop stops[kRulerStopRoom];  // as the host is given them
    RulerIndentsOut indents[2];
    // The layout values the read leaves where `set` says so (the stops go
    // to tabPos as they are sent).
    int32_t leftIndent;
    int32_t rightIndent;
    int32_t firstIndent;
    uint16_t lineSpacing;
    uint8_t curAlign;
};

}  // namespace dx
