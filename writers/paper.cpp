/*
 * Turns a paper's name into its page geometry through one small table, and fits paragraph indents
 * and line steps, in twips, to the text area.
 */
#include "writers/paper.h"

#include "writers/format_state.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

namespace {

struct PaperRow {
    const char *name;
    Paper paper;
    int32_t width, height;  // twips
};
constexpr PaperRow kPapers[] = {
    {"letter", Paper::Letter, 12240, 15840},  // 8.5 by 11 inches
    {"a4", Paper::A4, 11906, 16838},          // 210 by 297 mm
};

// An inch above and below the text.
constexpr int32_t kMarginTopBottom = kTwipsPerInch;

}  // namespace

std::optional<Paper> paper_named(const std::string &name) {
    for (const PaperRow &r : kPapers)
        if (name == r.name) return r.paper;
    return std::nullopt;
}

PageGeometry geometry_of(Paper paper) {
    // A paper without a row of its own falls back to the first, letter.
    const PaperRow *row = &kPapers[0];
    for (const PaperRow &r : kPapers)
        if (r.paper == paper) row = &r;
    // The right margin absorbs the difference in paper width, so the text area is equally wide on
    // both.
    return {row->width,       row->height,     kLeftMargin, row->width - kRightEdge,
            kMarginTopBottom, kMarginTopBottom};
}

// Right comes last because its limit depends on the larger of the other two; that limit stops at
// 0, as std::clamp needs an upper bound no lower than its lower one.
TextIndents text_indents(const ParaFormat &p) {
    const int32_t width = kRightEdge - kLeftMargin;
    TextIndents t;
    t.left = std::clamp(p.left - kLeftMargin, 0, width);
    t.first = std::clamp(p.first - kLeftMargin, 0, width);
    // At least one column stays between the indents.
    t.right =
        std::clamp(p.right, 0, std::max(0, width - std::max(t.left, t.first) - kTwipsPerColumn));
    return t;
}

// A half-point is 10 twips: at 24 half-points a spacing of 200 becomes 240, while 360 stays.
int32_t line_advance(int32_t spacing, int32_t halfPoints) {
    return std::max(spacing, halfPoints * 10);
}

}  // namespace dxconv
