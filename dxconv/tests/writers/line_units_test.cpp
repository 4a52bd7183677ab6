// The open line kept as spans reads as a line kept unit by unit: the same
// operations on both, in a long random run with characters of every width
// written over each other, cut and carried to the next line, leave the same
// units.
#include "writers/line_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using dxconv::LineCell;
using dxconv::LineUnits;

namespace {

// The line unit by unit, as the composer kept it before.
struct UnitModel {
    std::vector<LineCell> cells;
    void reach(int n) {
        if (static_cast<int>(cells.size()) < n) cells.resize(static_cast<size_t>(n));
    }
    void set(int at, const LineCell &c, int width) {
        reach(at + width);
        cells[static_cast<size_t>(at)] = c;
        for (int u = 1; u < width; ++u)
            cells[static_cast<size_t>(at + u)] = LineCell::cover_of(c.format);
    }
    void truncate(int n) { cells.resize(std::min(cells.size(), static_cast<size_t>(n))); }
    void move_tail(int from, UnitModel &into, int to) {
        if (static_cast<int>(cells.size()) <= from) return;
        for (size_t u = static_cast<size_t>(from); u < cells.size(); ++u) {
            into.reach(to + static_cast<int>(u) - from + 1);
            into.cells[static_cast<size_t>(to) + u - static_cast<size_t>(from)] = cells[u];
        }
        cells.resize(static_cast<size_t>(from));
    }
};

bool same(const LineCell &a, const LineCell &b) {
    return std::equal(a.bytes, a.bytes + 3, b.bytes) && a.len == b.len && a.format == b.format &&
           a.item == b.item && a.covered == b.covered;
}

void expect_same(const LineUnits &line, const UnitModel &model, int step) {
    ASSERT_EQ(line.size(), static_cast<int>(model.cells.size())) << "step " << step;
    std::vector<LineCell> out;
    line.write_out(out);
    ASSERT_EQ(out.size(), model.cells.size()) << "step " << step;
    for (size_t u = 0; u < out.size(); ++u) {
        ASSERT_TRUE(same(out[u], model.cells[u])) << "step " << step << " unit " << u;
        ASSERT_TRUE(same(line.unit(static_cast<int>(u)), model.cells[u]))
            << "step " << step << " unit " << u;
    }
}

}  // namespace

TEST(LineUnits, ReadsAsTheLineKeptUnitByUnit) {
    std::mt19937 rng(1995);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    LineUnits line, next;
    UnitModel lineModel, nextModel;
    uint32_t item = 0;
    for (int step = 0; step < 20000; ++step) {
        const int size = line.size();
        switch (pick(0, 9)) {
            case 0: {
                const int n = size + pick(0, 30);
                line.reach(n);
                lineModel.reach(n);
                break;
            }
            case 1: {
                const int n = pick(0, size + 5);
                line.truncate(n);
                lineModel.truncate(n);
                break;
            }
            case 2: {
                // The tail from anywhere, carried to a fresh line and back.
                const int from = pick(0, size + 2), to = pick(0, 40);
                next.clear();
                nextModel.cells.clear();
                line.move_tail(from, next, 0);
                lineModel.move_tail(from, nextModel, 0);
                expect_same(next, nextModel, step);
                line.clear();
                lineModel.cells.clear();
                next.move_tail(0, line, to);
                nextModel.move_tail(0, lineModel, to);
                break;
            }
            default: {
                // A character or a space, mostly after what is there, else
                // over it; widths of a column of any pitch, or one unit.
                LineCell c;
                c.len = 1;
                c.bytes[0] = pick(0, 3) ? static_cast<char>('a' + pick(0, 25)) : ' ';
                c.format.halfPoints = pick(1, 48);
                c.format.bold = pick(0, 1);
                c.item = item++;
                const int width = pick(0, 3) ? c.format.halfPoints : pick(1, 3);
                const int at = pick(0, 5) ? size + pick(0, 3) : pick(0, size + 3);
                line.set(at, c, width);
                lineModel.set(at, c, width);
                break;
            }
        }
        expect_same(line, lineModel, step);
        if (line.size() > 600) {
            line.clear();
            lineModel.cells.clear();
        }
    }
}
