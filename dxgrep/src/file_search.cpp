#include "file_search.h"

#include "host/document.h"
#include "host/host_file.h"
#include "host/identify.h"
#include "host/paths.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

namespace dxgrep {

using dxconv::LineCell;

namespace {

// The smallest and largest content item on each line.
struct ItemRange {
    uint32_t first = LineCell::kNoItem, last = 0;
    bool empty() const { return first == LineCell::kNoItem; }
};

std::vector<ItemRange> item_ranges(const Paragraph &p) {
    std::vector<ItemRange> r(p.lines.size());
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const PageLine &l = p.lines[i];
        for (uint32_t c = 0; c < l.columns; ++c) {
            const uint32_t item = p.cells[l.firstCell + c].item;
            if (item == LineCell::kNoItem) continue;
            r[i].first = std::min(r[i].first, item);
            r[i].last = std::max(r[i].last, item);
        }
    }
    return r;
}

// The first line holding an item at or after `item`; the last line when
// none does.
size_t line_from(const std::vector<ItemRange> &ranges, uint32_t item) {
    for (size_t i = 0; i < ranges.size(); ++i)
        if (!ranges[i].empty() && ranges[i].last >= item) return i;
    return ranges.size() - 1;
}

}  // namespace

size_t line_of(const Paragraph &p, size_t at) { return line_from(item_ranges(p), p.item_at(at)); }

std::vector<LineHits> hits_by_line(const Paragraph &p, const std::vector<Match> &matches) {
    std::vector<LineHits> hits(p.lines.size());
    if (matches.empty()) return hits;
    const std::vector<ItemRange> ranges = item_ranges(p);
    for (const Match &m : matches) {
        const uint32_t first = p.item_at(m.start);
        if (m.start == m.end) {
            hits[line_from(ranges, first)].touched = true;
            continue;
        }
        const uint32_t last = p.item_at(m.end - 1);
        bool shown = false;
        for (size_t i = 0; i < p.lines.size(); ++i) {
            if (ranges[i].empty() || ranges[i].last < first || ranges[i].first > last) continue;
            const PageLine &l = p.lines[i];
            uint32_t from = UINT32_MAX, to = 0;
            for (uint32_t c = 0; c < l.columns; ++c) {
                const uint32_t item = p.cells[l.firstCell + c].item;
                if (item == LineCell::kNoItem || item < first || item > last) continue;
                from = std::min(from, c);
                to = std::max(to, c);
            }
            if (from == UINT32_MAX) continue;
            hits[i].touched = true;
            hits[i].columns.push_back({from, to});
            shown = true;
        }
        if (!shown) hits[line_from(ranges, last)].touched = true;  // spaces alone
    }
    return hits;
}

namespace {

// Takes each paragraph, selects its lines and prints them with their
// context.
class Selector : public ParagraphSink {
  public:
    Selector(const SearchSettings &s, FilePrinter &printer, FileResult &result)
        : s_(s), printer_(printer), result_(result) {}

    bool paragraph(const Paragraph &p) override {
        if (s_.done && s_.done->load(std::memory_order_relaxed)) return false;
        s_.matcher->find_all(p.text, &matches_);
        const bool anyMatch = !matches_.empty();
        // Nothing to show of a paragraph without a match unless its lines
        // are selected (-v) or may be context.
        if (!anyMatch && !s_.invert && s_.before == 0 && afterLeft_ == 0) {
            skip_lines(p.lines.size());
            return true;
        }
        const std::vector<LineHits> hits = hits_by_line(p, matches_);
        if (s_.onlyMatching && !s_.invert) {
            only_matches(p);
            return !limit_reached();
        }
        for (size_t i = 0; i < p.lines.size(); ++i) {
            const bool selected = hits[i].touched != s_.invert;
            if (selected && limit_reached())
                return afterLeft_ > 0 ? context_only(p, hits, i) : false;
            take_line(p, i, hits[i], selected);
            if (selected) result_.stats.matches += s_.invert ? 0 : hits[i].columns.size();
        }
        if (limit_reached() && afterLeft_ == 0) return false;
        return true;
    }

    uint64_t selected() const { return selected_; }

  private:
    bool printing() const {
        return !s_.count && !s_.filesWithMatches && !s_.filesWithout && !s_.quiet;
    }
    bool limit_reached() const {
        if (s_.maxCount >= 0 && selected_ >= static_cast<uint64_t>(s_.maxCount)) return true;
        // -l, -L, -q need only the first selected line.
        return selected_ > 0 && (s_.filesWithMatches || s_.filesWithout || s_.quiet);
    }

    void skip_lines(size_t n) { lineIndex_ += n, ring_.clear(); }

    LineOut make_line(const Paragraph &p, size_t i, const LineHits *hits) {
        const PageLine &l = p.lines[i];
        LineOut out;
        out.page = l.page;
        out.line = l.line;
        out.paragraph = p.number;
        out.text = p.line_text(l);
        if (hits && !hits->columns.empty()) {
            const std::vector<uint32_t> starts = p.column_starts(l);
            for (const auto &[from, to] : hits->columns)
                out.spans.push_back({starts[from], starts[to + 1]});
        }
        return out;
    }

    void emit(const LineOut &l, bool selected, uint64_t index) {
        if (printedAny_ && index > lastPrinted_ + 1 && (s_.before || s_.after))
            printer_.group_separator();
        printer_.line(l, selected);
        printedAny_ = true;
        lastPrinted_ = index;
    }

    void take_line(const Paragraph &p, size_t i, const LineHits &hits, bool selected) {
        const uint64_t index = lineIndex_++;
        if (selected) {
            ++selected_;
            ++result_.stats.matchedLines;
            if (!printing()) return;
            for (const auto &[ringIndex, line] : ring_) emit(line, false, ringIndex);
            ring_.clear();
            emit(make_line(p, i, s_.invert ? nullptr : &hits), true, index);
            afterLeft_ = s_.after;
            return;
        }
        if (!printing()) return;
        if (afterLeft_ > 0) {
            --afterLeft_;
            emit(make_line(p, i, nullptr), false, index);
        } else if (s_.before > 0) {
            ring_.push_back({index, make_line(p, i, nullptr)});
            if (ring_.size() > s_.before) ring_.pop_front();
        }
    }

    // After the last selected line that -m allows: its trailing context.
    bool context_only(const Paragraph &p, const std::vector<LineHits> &, size_t from) {
        for (size_t i = from; i < p.lines.size() && afterLeft_ > 0; ++i) {
            const uint64_t index = lineIndex_++;
            --afterLeft_;
            if (printing()) emit(make_line(p, i, nullptr), false, index);
        }
        return afterLeft_ > 0;
    }

    void only_matches(const Paragraph &p) {
        size_t lastLine = SIZE_MAX;
        for (const Match &m : matches_) {
            if (m.start == m.end) continue;
            const size_t i = line_of(p, m.start);
            if (i != lastLine) {
                if (limit_reached()) break;
                ++selected_;
                ++result_.stats.matchedLines;
                lastLine = i;
            }
            ++result_.stats.matches;
            if (printing()) {
                LineOut at = make_line(p, i, nullptr);
                printer_.only(at, p.text.substr(m.start, m.end - m.start));
            }
        }
        lineIndex_ += p.lines.size();
    }

    const SearchSettings &s_;
    FilePrinter &printer_;
    FileResult &result_;
    std::vector<Match> matches_;
    uint64_t selected_ = 0;
    uint64_t lineIndex_ = 0;  // of the next line, in the file
    uint64_t lastPrinted_ = 0;
    bool printedAny_ = false;
    uint32_t afterLeft_ = 0;
    std::deque<std::pair<uint64_t, LineOut>> ring_;  // lines that may come before a selected one
};

}  // namespace

FileResult search_file(const dxhost::Module &module, const std::string &path,
                       const std::string &shown, const SearchSettings &settings) {
    const auto started = std::chrono::steady_clock::now();
    FileResult result;
    auto message = [&](const std::string &m) {
        result.messages += "dxgrep: " + shown + ": " + m + "\n";
    };
    std::string why;
    dxhost::FdFile::Ptr file = path == "-"
                                   ? dxhost::FdFile::spool(dxhost::UniqueFd(STDIN_FILENO), ".", &why)
                                   : dxhost::FdFile::open(path, &why);
    if (!file) {
        message(why);
        result.failed = true;
        return result;
    }
    {
        uint8_t head[dxhost::kIdentifyBytes];
        const size_t n = file->peek(0, head, sizeof head);
        const dxhost::Identity id = dxhost::identify(head, n);
        if (!id.dx) {
            if (file->os_error()) {
                message(std::strerror(file->os_error()));
                result.failed = true;
            } else if (settings.verbose) {
                message("passed over: not a DX document (" + id.reason + ")");
            }
            return result;
        }
    }
    dxhost::Document doc(module);
    if (!doc.open(std::move(file), shown)) {
        message(doc.error());
        result.failed = true;
        return result;
    }
    FilePrinter printer(settings.style, shown, &result.out);
    printer.begin();
    Selector selector(settings, printer, result);
    ParagraphLines lines(selector);
    const bool ok = doc.decode(lines);
    if (!ok) {
        message(doc.error());
        result.failed = true;
    }
    if (settings.verbose)
        for (const std::string &w : doc.warnings()) message("warning: " + w);
    result.selected = selector.selected() > 0;
    result.stats.searches = 1;
    result.stats.searchesWithMatch = result.selected ? 1 : 0;
    result.stats.bytesSearched = doc.info().size;
    if (settings.count) printer.count(selector.selected());
    if (settings.filesWithMatches && result.selected) printer.name();
    if (settings.filesWithout) {
        if (!result.selected) printer.name();
        result.selected = !result.selected;  // the file is what -L selects
    }
    result.stats.nanos = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now() - started)
                                                   .count());
    result.stats.bytesPrinted = result.out.size();
    printer.end(result.stats, doc.warnings());
    if (settings.quiet) result.out.clear();
    return result;
}

}  // namespace dxgrep
