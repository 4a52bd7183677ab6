// Feeding a Writer call sequences directly, as the module would make them.
#pragma once

#include "host/writer.h"

#include <initializer_list>
#include <string>

namespace dxtest {

// The document a writer is told it writes: `name` in a folder "dir".
inline dxhost::DocumentInfo info_named(const std::string &name) {
    dxhost::DocumentInfo i;
    i.path = "dir/" + name;
    i.baseName = name;
    return i;
}


inline void text(dxhost::Writer &w, const std::string &s) {
    for (unsigned char c : s) w.on_char(c);
}

inline void para(dxhost::Writer &w, const std::string &s) {
    text(w, s);
    w.on_break(1, 0);
}

struct Stop {
    int16_t type;
    int32_t position;
};

inline void ruler(dxhost::Writer &w, std::initializer_list<Stop> stops) {
    w.on_tabs_begin();
    for (const Stop &s : stops) {
        SoTabStop t{};
        t.type = s.type;
        t.alignChar = s.type == SO_TAB_TYPE_4 ? SO_TAB_ALIGN_CHAR : 0;
        t.leader = SO_TAB_LEADER;
        t.position = s.position;
        w.on_tab(t);
    }
    w.on_tabs_end();
    w.on_margins(SO_MARGIN_LEFT, SO_MARGIN_RIGHT);
}

// The right indent that puts the text edge `columns` columns after the left
// margin.
inline int32_t right_for(int columns) {
    return DX_RIGHT_EDGE - (SO_MARGIN_LEFT + columns * DX_TWIPS_PER_COLUMN);
}

}  // namespace dxtest
