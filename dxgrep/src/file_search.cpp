#include "file_search.h"

#include "host/cp437.h"
#include "host/document.h"
#include "host/meaning.h"
#include "host/host_file.h"
#include "host/identify.h"
#include "host/paths.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "writers/code_table.h"

namespace dxgrep {

using dxconv::LineCell;

size_t line_of(const Paragraph &p, size_t at) { return p.line_from(p.item_at(at)); }

std::vector<LineHits> hits_by_line(const Paragraph &p, const std::vector<Match> &matches) {
    std::vector<LineHits> hits(p.lines.size());
    for (const Match &m : matches) {
        const uint32_t first = p.item_at(m.start);
        if (m.start == m.end) {
            hits[p.line_from(first)].touched = true;
            continue;
        }
        const uint32_t last = p.item_at(m.end - 1);
        bool shown = false;
        for (size_t i = p.line_from(first); i < p.lines.size(); ++i) {
            const PageLine &l = p.lines[i];
            if (!l.has_items()) continue;
            if (l.firstItem > last) break;
            if (l.lastItem < first) continue;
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
        if (!shown) hits[p.line_from(last)].touched = true;  // spaces alone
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

// The first, cheap reading of a document: each paragraph's text alone (as
// ParagraphLines gathers it), matched as the paragraph ends.  Most files
// of a search hold no match: they are never set in lines at all.
class TextScan : public dxhost::Writer {
  public:
    explicit TextScan(const Matcher &m) : matcher_(m) {
        const dxhost::Cp437 &cp = dxhost::Cp437::instance();
        for (int c = 0; c < 256; ++c) {
            utf8_[c] = cp.utf8(static_cast<uint8_t>(c));
            same_[c] = utf8_[c].size() == 1 && static_cast<uint8_t>(utf8_[c][0]) == c;
        }
    }
    bool found() const { return found_; }

    void on_char(int32_t ch) override {
        uint8_t code;
        if (dxconv::code_page_code(ch, &code)) on_text(&code, 1);
    }
    void on_text(const uint8_t *codes, size_t n) override {
        if (found_) return;
        // Runs of codes that are their own UTF-8 (the printable ASCII of
        // code page 437) are taken whole.
        for (size_t i = 0; i < n;) {
            size_t j = i;
            while (j < n && same_[codes[j]]) ++j;
            text_.append(reinterpret_cast<const char *>(codes + i), j - i);
            if (j < n) text_ += utf8_[codes[j++]];
            i = j;
        }
    }
    void on_special(int32_t code, int32_t) override {
        switch (dxhost::special_for(code)) {
            case dxhost::Special::Tab: text_ += '\t'; break;
            case dxhost::Special::NoBreakSpace: text_ += "\u00A0"; break;
            case dxhost::Special::PageBreak: text_ += '\f'; break;
            case dxhost::Special::SoftWordEnd:  // nothing, as in the paragraph's text
            case dxhost::Special::Unknown: break;
        }
    }
    void on_break(int32_t, int32_t) override { check(); }
    void end() override {
        if (!text_.empty()) check();
    }

  private:
    void check() {
        if (!found_ && matcher_.any(text_)) found_ = true;
        text_.clear();
    }
    const Matcher &matcher_;
    std::string utf8_[256];
    bool same_[256];
    std::string text_;
    bool found_ = false;
};

// Reads `doc` into `scan` a paragraph at a time until a paragraph holds a
// match or the document ends; false when the reading failed first.
bool scan_to_first_match(dxhost::Document &doc, TextScan &scan) {
    if (!doc.start(scan)) return false;
    dxhost::Document::Step step;
    while ((step = doc.step()) == dxhost::Document::Step::Paragraph && !scan.found()) {
    }
    doc.finish();
    return step != dxhost::Document::Step::Failed;
}

// How a document is read: first for its text alone, then set in lines
// only when the text holds a match (TwoPasses); or set in lines at once
// (AtOnce), which saves the first reading where most documents match.
// Both give the same result for a document that decodes without a fault.
enum class Reading { TwoPasses, AtOnce };

// Of the last documents this thread searched, how many held a match: a
// word in most documents is set in lines at once.
struct RecentMatches {
    static constexpr unsigned kWindow = 16, kAtOnce = 12;
    uint32_t bits = 0;  // one a document, the latest lowest
    void add(bool matched) { bits = (bits << 1 | (matched ? 1u : 0u)) & ((1u << kWindow) - 1); }
    bool most() const { return static_cast<unsigned>(__builtin_popcount(bits)) >= kAtOnce; }
};
thread_local RecentMatches tRecent;

FileResult search_as(const dxhost::Module &module, const std::string &path,
                     const std::string &shown, const SearchSettings &settings, Reading reading) {
    const auto started = std::chrono::steady_clock::now();
    FileResult result;
    auto message = [&](const std::string &m) {
        result.messages += "dxgrep: " + shown + ": " + m + "\n";
    };
    std::string why;
    dxhost::FdFile::Ptr file =
        path == "-" ? dxhost::FdFile::spool(dxhost::UniqueFd(STDIN_FILENO), ".", &why)
                    : dxhost::FdFile::open(path, &why);
    if (!file) {
        message(why);
        result.failed = true;
        return result;
    }
    {
        uint8_t head[dxhost::kIdentifyBytes];
        const size_t n = file->peek(0, head);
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
    doc.set_force(true);  // identified above: not again at each open
    if (!doc.open(std::move(file), shown)) {
        message(doc.error());
        result.failed = true;
        return result;
    }
    FilePrinter printer(settings.style, shown, &result.out);
    printer.begin();
    Selector selector(settings, printer, result);
    // Lines are set only for a document with a match, or when the lines
    // without one are wanted (-v); a document from a stream, which cannot
    // be read twice, is set at once.
    bool ok = true, setLines = true, found = false;
    if (!settings.invert && path != "-" && reading == Reading::TwoPasses) {
        TextScan scan(*settings.matcher);
        // -l, -L and -q need no more than whether there is a match: the
        // reading stops at the first paragraph that holds one (unless
        // --verbose asks for the damage the whole document shows).
        const bool firstMatchAnswers =
            (settings.filesWithMatches || settings.filesWithout || settings.quiet) &&
            !settings.count;
        ok = firstMatchAnswers && !settings.verbose ? scan_to_first_match(doc, scan)
                                                    : doc.decode(scan);
        found = scan.found() && settings.maxCount != 0;
        setLines = ok && found && !firstMatchAnswers;
        if (setLines) {
            dxhost::FdFile::Ptr again = dxhost::FdFile::open(path, &why);
            const bool opened = again != nullptr;
            if (!opened || !doc.open(std::move(again), shown)) {
                message(opened ? doc.error() : why);
                result.failed = true;
                setLines = false;
            }
        }
    }
    if (setLines) {
        ParagraphLines lines(selector);
        ok = doc.decode(lines);
    }
    if (!ok) {
        message(doc.error());
        result.failed = true;
    }
    if (settings.verbose)
        for (const std::string &w : doc.warnings()) message("warning: " + w);
    result.selected = selector.selected() > 0 || (found && !setLines && !result.failed);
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

}  // namespace

FileResult search_file(const dxhost::Module &module, const std::string &path,
                       const std::string &shown, const SearchSettings &settings) {
    // -l, -L and -q need no more than whether there is a match, and -m 0
    // no lines: the text alone answers them.
    const bool linesWanted =
        settings.maxCount != 0 &&
        (settings.count || !(settings.filesWithMatches || settings.filesWithout || settings.quiet));
    if (!linesWanted || !tRecent.most() || settings.invert || path == "-") {
        FileResult r = search_as(module, path, shown, settings, Reading::TwoPasses);
        tRecent.add(r.selected != settings.filesWithout);
        return r;
    }
    FileResult r = search_as(module, path, shown, settings, Reading::AtOnce);
    // A document that fails part of the way is answered as the first
    // reading alone would answer it (no lines of it), whichever way the
    // thread happened to read it.
    if (r.failed) r = search_as(module, path, shown, settings, Reading::TwoPasses);
    tRecent.add(r.selected);
    return r;
}

}  // namespace dxgrep
