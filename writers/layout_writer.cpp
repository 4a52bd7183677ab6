#include "writers/layout_writer.h"

#include <cstring>

namespace dxconv {

using namespace dxhost;

void LayoutWriter::on_break(int32_t kind, int32_t flags) {
    LineComposer::on_break(kind, flags);
    if (kind == 2)
        out_.flush();
    else
        out_.maybe_flush();
}

void LayoutWriter::end() {
    LineComposer::end();
    out_.flush();
}

void LayoutWriter::line(const ComposedLine &line) {
    // A line is never much longer than the page (a word past the right
    // indent goes to the next line, a long one is broken there, a tab goes
    // no further), each cell 3 bytes at most: far less than kMaxRoom.
    char *const start = out_.room(3 * line.columns + 1);
    char *p = start;
    for (size_t c = 0; c < line.columns; ++c) {
        const LineCell &cell = line.cells[c];
        if (cell.len) {
            std::memcpy(p, cell.bytes, 3);
            p += cell.len;
        } else {
            *p++ = ' ';
        }
    }
    *p++ = '\n';
    out_.advance(static_cast<size_t>(p - start));
    // Wider spacing shows as blank lines: 480 twips (double) adds one.
    const int lines = (line.spacing + kDefaultSpacing / 2) / kDefaultSpacing;
    for (int i = 1; i < lines; ++i) out_.put('\n');
}

void LayoutWriter::page_break() { out_.put("\f\n"); }

}  // namespace dxconv
