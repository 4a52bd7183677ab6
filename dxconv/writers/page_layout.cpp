#include "writers/page_layout.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

namespace {

// A line while it is filled.
struct OpenLine {
    std::vector<Cell> cells;
    int indent = 0;        // the column the line starts at
    std::vector<int> gaps; // columns of the spaces between words
    bool hasTab = false;
    int textEnd = -1; // the column after the last character placed, -1 before any
};

class Composer {
public:
    Composer(const ParaFormat &p, const std::vector<Item> &items)
        : p_(p), items_(items), left_(columnOf(p.left)), right_(rightColumn(p)) {
        line_.indent = columnOf(p.first);
        col_ = line_.indent;
    }

    std::vector<LaidLine> run() {
        for (size_t i = 0; i < items_.size();) {
            switch (items_[i].kind) {
            case Item::Space:
                if (spaces_++ == 0)
                    spaceFormat_ = items_[i].format;
                ++i;
                break;
            case Item::PageBreak:
                if (hasContent_ || !line_.cells.empty())
                    newLine(true);
                out_.push_back({LaidLine::PageBreak, {}, p_.spacing, kDefaultHalfPoints});
                ++i;
                break;
            case Item::Tab: tab(i); ++i; break;
            default: i = word(i); break;
            }
        }
        emit(true);
        return std::move(out_);
    }

private:
    void put(int at, const std::string &s, const CharFormat &f) {
        if (static_cast<int>(line_.cells.size()) <= at)
            line_.cells.resize(at + 1);
        line_.cells[at] = {s, f};
    }

    void newLine(bool last) {
        emit(last);
        line_ = OpenLine{};
        line_.indent = left_;
        col_ = left_;
        spaces_ = 0;
        hasContent_ = false;
        wrapped_ = true;
    }

    void tab(size_t i) {
        const int from = col_ + spaces_;
        int to = std::max(tabTarget(p_, items_, i, from), from);
        // Text that does not fit before a right or decimal stop still keeps
        // a space between it and the text before.
        if (line_.textEnd >= 0)
            to = std::max(to, line_.textEnd + 1);
        col_ = to;
        spaces_ = 0;
        line_.hasTab = true;
        hasContent_ = true;
    }

    // A word: characters and no-break spaces up to the next space or tab.
    // Returns the index after it.
    size_t word(size_t i) {
        const Cp437 &cp = Cp437::instance();
        size_t j = i;
        while (j < items_.size() &&
               (items_[j].kind == Item::Char || items_[j].kind == Item::NoBreakSpace))
            ++j;
        const int length = static_cast<int>(j - i);
        if (wrapped_ && !hasContent_)
            spaces_ = 0; // a wrapped line starts with its word
        int start = col_ + spaces_;
        if (hasContent_ && start + length > right_) {
            newLine(false);
            start = col_;
        }
        if (hasContent_ && spaces_ > 0) {
            line_.gaps.push_back(start - 1);
            for (int c = col_; c < start; ++c)
                put(c, " ", spaceFormat_); // the spaces keep their underline
        }
        for (int k = 0; k < length; ++k) {
            if (start + k >= right_ && start + k > line_.indent && k > 0 &&
                length > right_ - line_.indent) {
                // A word longer than the line is broken where the line ends.
                newLine(false);
                start = col_ - k;
            }
            const Item &it = items_[i + static_cast<size_t>(k)];
            put(start + k, it.kind == Item::Char ? cp.utf8(it.code) : " ", it.format);
        }
        col_ = start + length;
        line_.textEnd = col_;
        spaces_ = 0;
        hasContent_ = true;
        return j;
    }

    static bool blank(const Cell &c) { return c.text.empty() || c.text == " "; }

    void emit(bool last) {
        OpenLine &line = line_;
        int end = static_cast<int>(line.cells.size());
        while (end > 0 && blank(line.cells[end - 1]))
            --end;
        line.cells.resize(end);
        while (!line.gaps.empty() && line.gaps.back() >= end)
            line.gaps.pop_back();

        LaidLine out;
        out.spacing = p_.spacing;
        if (p_.align == Align::Centre && end < right_) {
            // Centred between the line's own indent and the right indent.
            out.cells.resize(static_cast<size_t>((right_ - end) / 2));
        } else if (p_.align == Align::Justify && !last && !line.hasTab && !line.gaps.empty() &&
                   end < right_) {
            justify(line, end, right_);
        }
        for (Cell &c : line.cells)
            out.cells.push_back(std::move(c));
        for (const Cell &c : out.cells)
            if (!c.text.empty())
                out.halfPoints = std::max(out.halfPoints, c.format.halfPoints);
        if (std::none_of(out.cells.begin(), out.cells.end(),
                         [](const Cell &c) { return !c.text.empty(); }))
            out.halfPoints = lastHalfPoints();
        out_.push_back(std::move(out));
    }

    // Widens the gaps between words, the leftmost first, to fill the line.
    static void justify(OpenLine &line, int end, int right) {
        const int extra = right - end;
        const int n = static_cast<int>(line.gaps.size());
        std::vector<int> widen(line.gaps.size(), extra / n);
        for (int i = 0; i < extra % n; ++i)
            ++widen[i];
        std::vector<Cell> cells;
        size_t g = 0;
        for (int c = 0; c < end; ++c) {
            cells.push_back(line.cells[c]);
            if (g < line.gaps.size() && line.gaps[g] == c) {
                const Cell gap = line.cells[c];
                cells.insert(cells.end(), widen[g++], gap.text.empty() ? Cell{" ", {}} : gap);
            }
        }
        line.cells = std::move(cells);
    }

    // An empty line takes the type it would have been written in.
    int32_t lastHalfPoints() const {
        return items_.empty() ? kDefaultHalfPoints : items_.back().format.halfPoints;
    }

    const ParaFormat &p_;
    const std::vector<Item> &items_;
    const int left_, right_;
    OpenLine line_;
    int col_ = 0;
    int spaces_ = 0;          // spaces waiting before the next word
    CharFormat spaceFormat_;  // the format of the first of them
    bool hasContent_ = false; // a word or tab on this line
    bool wrapped_ = false;
    std::vector<LaidLine> out_;
};

} // namespace

std::vector<LaidLine> layoutParagraph(const ParaFormat &p, const std::vector<Item> &items) {
    return Composer(p, items).run();
}

std::string lineText(const LaidLine &line) {
    std::string s;
    for (const Cell &c : line.cells)
        s += c.text.empty() ? " " : c.text;
    return s;
}

std::vector<LaidRun> lineRuns(const LaidLine &line) {
    std::vector<LaidRun> runs;
    for (size_t c = 0; c < line.cells.size(); ++c) {
        const Cell &cell = line.cells[c];
        if (cell.text.empty())
            continue;
        if (!runs.empty() && runs.back().column + runs.back().columns == static_cast<int>(c) &&
            runs.back().format == cell.format) {
            runs.back().text += cell.text;
            ++runs.back().columns;
        } else {
            runs.push_back({static_cast<int>(c), cell.text, 1, cell.format});
        }
    }
    return runs;
}

} // namespace dxconv
