#include "writers/layout_writer.h"

#include "host/cp437.h"

#include <algorithm>

namespace dxconv {

using namespace dxhost;

void LayoutWriter::onChar(int32_t ch) {
    if (ch <= 0 || ch > 0xFF)
        return;
    Item it{ch == 0x20 ? Item::Space : Item::Char, static_cast<uint8_t>(ch), chars_};
    items_.push_back(it);
}

void LayoutWriter::onSpecial(int32_t code, int32_t) {
    switch (specialFor(code)) {
    case Special::Tab: items_.push_back({Item::Tab, 0, chars_}); break;
    case Special::NoBreakSpace: items_.push_back({Item::NoBreakSpace, 0, chars_}); break;
    case Special::PageBreak: items_.push_back({Item::PageBreak, 0, chars_}); break;
    case Special::SoftWordEnd:
    case Special::Unknown: break;
    }
}

void LayoutWriter::onBreak(int32_t kind, int32_t) {
    if (kind == 1 || !items_.empty())
        flushParagraph();
}

void LayoutWriter::emit(Line &line, bool last) {
    const int right = rightColumn(para_);
    // The columns the text covers, trailing spaces left out.
    int end = static_cast<int>(line.cells.size());
    while (end > 0 && (line.cells[end - 1].empty() || line.cells[end - 1] == " "))
        --end;
    line.cells.resize(end);
    while (!line.gaps.empty() && line.gaps.back() >= end)
        line.gaps.pop_back();

    int shift = 0;
    if (para_.align == Align::Centre && end < right) {
        // Centred between the line's own indent and the right indent.
        shift = (right - end) / 2;
    } else if (para_.align == Align::Justify && !last && !line.hasTab && !line.gaps.empty() &&
               end < right) {
        // Widen the gaps between words, the leftmost first, to fill the line.
        int extra = right - end;
        std::vector<int> widen(line.gaps.size(), extra / static_cast<int>(line.gaps.size()));
        for (int i = 0; i < extra % static_cast<int>(line.gaps.size()); ++i)
            ++widen[i];
        std::vector<std::string> cells;
        size_t g = 0;
        for (int c = 0; c < end; ++c) {
            cells.push_back(line.cells[c]);
            if (g < line.gaps.size() && line.gaps[g] == c)
                cells.insert(cells.end(), widen[g++], " ");
        }
        line.cells = std::move(cells);
    }

    std::string text(static_cast<size_t>(std::max(shift, 0)), ' ');
    for (const std::string &cell : line.cells)
        text += cell.empty() ? " " : cell;
    out_ << text << '\n';
    // Wider spacing shows as blank lines: 480 twips (double) adds one.
    int lines = (para_.spacing + kDefaultSpacing / 2) / kDefaultSpacing;
    for (int i = 1; i < lines; ++i)
        out_ << '\n';
}

void LayoutWriter::flushParagraph() {
    const Cp437 &cp = Cp437::instance();
    const int left = columnOf(para_.left);
    const int right = rightColumn(para_);

    Line line;
    line.indent = columnOf(para_.first);
    int col = line.indent;
    int spaces = 0;          // spaces waiting before the next word
    bool hasContent = false; // a word or tab on this line
    bool wrapped = false;

    auto put = [&](int at, const std::string &s) {
        if (static_cast<int>(line.cells.size()) <= at)
            line.cells.resize(at + 1);
        line.cells[at] = s;
    };
    auto newLine = [&]() {
        emit(line, false);
        line = Line{};
        line.indent = left;
        col = left;
        spaces = 0;
        hasContent = false;
        wrapped = true;
    };

    for (size_t i = 0; i < items_.size();) {
        const Item &it = items_[i];
        if (it.kind == Item::Space) {
            ++spaces;
            ++i;
            continue;
        }
        if (it.kind == Item::PageBreak) {
            if (hasContent || !line.cells.empty())
                newLine();
            out_ << '\f' << '\n';
            ++i;
            continue;
        }
        if (it.kind == Item::Tab) {
            int from = col + spaces;
            int to = tabTarget(para_, items_, i, from);
            col = std::max(to, from);
            spaces = 0;
            line.hasTab = true;
            hasContent = true;
            ++i;
            continue;
        }
        // A word: characters and no-break spaces up to the next space or tab.
        size_t j = i;
        std::vector<std::string> word;
        while (j < items_.size() &&
               (items_[j].kind == Item::Char || items_[j].kind == Item::NoBreakSpace)) {
            word.push_back(items_[j].kind == Item::Char ? cp.utf8(items_[j].code) : " ");
            ++j;
        }
        if (wrapped && !hasContent)
            spaces = 0; // a wrapped line starts with its word
        int start = col + spaces;
        int length = static_cast<int>(word.size());
        if (hasContent && start + length > right) {
            newLine();
            start = col;
        }
        if (hasContent && spaces > 0)
            line.gaps.push_back(start - 1);
        for (int k = 0; k < length; ++k) {
            if (start + k >= right && start + k > line.indent && k > 0 &&
                length > right - line.indent) {
                // A word longer than the line is broken where the line ends.
                newLine();
                start = col - k;
            }
            put(start + k, word[k]);
        }
        col = start + length;
        spaces = 0;
        hasContent = true;
        i = j;
    }
    emit(line, true);
    items_.clear();
}

} // namespace dxconv
