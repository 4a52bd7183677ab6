/*
 * Answers a query from the index and prints the hits in the shapes of a plain search. While the
 * query runs, StaleCheck compares the stamps of all indexed documents on its own threads. Hits of
 * stale documents are never printed as they were: the documents are updated and the query
 * repeated, or the hits are dropped when the index is read-only. Each remaining paragraph is then
 * read from its checkpoint, marked with the patterns query_patterns makes, and added to one string
 * that is written at the end.
 */
#include "index_query.h"

#include "document_paragraphs.h"
#include "file_search.h"
#include "index_build.h"
#include "index_read.h"
#include "index_schema.h"

#include "host/json.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <map>
#include <set>
#include <thread>

namespace dxgrep {

namespace {

using Hit = IndexedHit;

// Bytes from 0x80 up count as word characters, so a UTF-8 letter of several bytes is never split.
// The argument is unsigned because isalnum is undefined for negative values.
bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The indexed documents whose file changed or went away since, looked at
// on threads from the construction on: a stat per document, each thread
// taking a run of documents (the index holds a folder's documents
// together, so that each thread looks up each folder about once).
class StaleCheck {
  public:
    // The database is read here, on the caller's thread, before any thread starts. stamps_ is not
    // resized afterwards, so the threads can hold references into it.
    explicit StaleCheck(Db &db) {
        for (IndexedStamp &i : indexed_stamps(db))
            stamps_.push_back({std::move(i.path), i.size, i.mtimeNs});
        // One thread per 512 documents, at least 1 and at most 8. The share is rounded up so that
        // no document is left over: 1537 documents give 3 threads with runs of 513, 513 and 511.
        const size_t threads = std::clamp<size_t>(stamps_.size() / 512, 1, 8);
        const size_t share = (stamps_.size() + threads - 1) / threads;
        for (size_t t = 0; t < threads; ++t)
            pool_.emplace_back([this, t, share] {
                // Each thread has its own, so it needs no lock.
                FolderStamps folders;
                for (size_t i = t * share; i < std::min(stamps_.size(), (t + 1) * share); ++i) {
                    uint64_t size = 0;
                    int64_t mtime = 0;
                    Stamp &st = stamps_[i];
                    // A file whose stamp cannot be had counts as changed. Each thread writes only
                    // to the entries of its own run.
                    st.changed = !folders.stamp(st.path, &size, &mtime) || size != st.size ||
                                 mtime != st.mtimeNs;
                }
            });
    }
    // query_index can return before wait(), for instance on a bad query. Destroying a thread that
    // was not joined would end the program.
    ~StaleCheck() { join(); }
    // The threads hold `this`, so the object must stay where it is.
    StaleCheck(const StaleCheck &) = delete;
    StaleCheck &operator=(const StaleCheck &) = delete;

    // The paths of the changed and gone documents, once all are looked at.
    std::set<std::string> wait() {
        // `changed` may be read only after the join, since the threads write it without a lock.
        join();
        std::set<std::string> stale;
        for (const Stamp &st : stamps_)
            if (st.changed) stale.insert(st.path);
        return stale;
    }

  private:
    void join() {
        for (std::thread &t : pool_) t.join();
        // Emptied so that the destructor, running after wait(), does not join a thread twice.
        pool_.clear();
    }
    struct Stamp {
        std::string path;
        uint64_t size;
        int64_t mtimeNs;
        bool changed = false;
    };
    std::vector<Stamp> stamps_;
    std::vector<std::thread> pool_;
};

}  // namespace

// Goes through the query once, from left to right. For example, red "big car" NOT blue* gives a
// pattern for red and one for the phrase, and none for blue.
std::vector<PatternSource> query_patterns(const std::string &query) {
    std::vector<PatternSource> out;
    size_t i = 0;
    bool skipNext = false;  // the operand of NOT
    auto add = [&](const std::string &pattern) {
        if (!skipNext) out.push_back({pattern, "the query"});
        skipNext = false;
    };
    while (i < query.size()) {
        const unsigned char c = static_cast<unsigned char>(query[i]);
        if (c == '"') {
            // Without a closing quote the phrase runs to the end of the query.
            const size_t end = query.find('"', i + 1);
            const std::string phrase =
                query.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            std::string pattern;
            size_t k = 0;
            while (k < phrase.size()) {
                while (k < phrase.size() && !word_char(static_cast<unsigned char>(phrase[k]))) ++k;
                size_t e = k;
                while (e < phrase.size() && word_char(static_cast<unsigned char>(phrase[e]))) ++e;
                if (e > k) {
                    // Any run of other characters may stand between two words, so the phrase "big
                    // car" also marks big-car.
                    if (!pattern.empty()) pattern += "[^\\p{L}\\p{N}]+";
                    pattern += quote_pattern(phrase.substr(k, e - k));
                }
                k = e;
            }
            // A star right after the closing quote makes the last word a prefix, so the pattern
            // then has no word boundary at its end.
            if (!pattern.empty())
                add("\\b" + pattern +
                    (end != std::string::npos && end + 1 < query.size() && query[end + 1] == '*'
                         ? ""
                         : "\\b"));
            i = end == std::string::npos ? query.size() : end + 1;
            continue;
        }
        // Brackets, stars, commas and other signs are passed over one at a time.
        if (!word_char(c)) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < query.size() && word_char(static_cast<unsigned char>(query[e]))) ++e;
        const std::string word = query.substr(i, e - i);
        const bool prefix = e < query.size() && query[e] == '*';
        const bool column = e < query.size() && query[e] == ':';
        i = e;
        // skipNext stays set here, so that NOT text:word still leaves out the word and not the
        // column name.
        if (column) continue;  // a column filter ("text:")
        // FTS5 knows its operators in capitals only; a lower-case "and" is an ordinary word and
        // gets a pattern.
        if (word == "AND" || word == "OR" || word == "NEAR") continue;
        if (word == "NOT") {
            skipNext = true;
            continue;
        }
        // In NEAR(big car, 5) the 5 stands right before the bracket and gets no pattern.
        if (std::all_of(word.begin(), word.end(),
                        [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }) &&
            i < query.size() && query[i] == ')')
            continue;  // the distance of NEAR(..., N)
        // For car* the closing boundary is left out, so the first three letters of cargo are
        // marked.
        add("\\b" + quote_pattern(word) + (prefix ? "" : "\\b"));
    }
    return out;
}

// The exit status is 0 when a paragraph was printed, 1 when there was none, and 2 on any error,
// even if other hits were printed.
int query_index(const Options &o, const dxhost::Module &module) {
    Db db;
    bool writable = false;
    std::string error;
    if (!open_index(db, o.inDb, IndexMode::Read, &writable, &error)) {
        std::fprintf(stderr, "dxgrep: %s\n", error.c_str());
        return 2;
    }
    const std::string moduleThen = meta_value(db, "module");
    // A checkpoint is the module's own state, so only the module that took it can go on from it.
    // The two answers must be equal to the letter.
    if (moduleThen != module.version_answer()) {
        std::fprintf(stderr,
                     "dxgrep: %s: its checkpoints were taken by another filter module (%s); bring "
                     "it up to date with --index\n",
                     o.inDb.c_str(), moduleThen.c_str());
        return 2;
    }
    const int64_t limit = o.maxCount >= 0 ? o.maxCount : -1;
    // Documents changed since they were indexed, among all of them (a
    // changed one may hold hits it did not hold before), are looked for
    // while the query runs; they are read again and the query asked again.
    StaleCheck check(db);
    std::vector<Hit> hits;
    bool usage = false;
    if (!find_hits(db, o.query, limit, &hits, &error, &usage)) {
        std::fprintf(stderr, "dxgrep: %s%s\n", error.c_str(),
                     usage ? "\nTry 'dxgrep --help' for more information." : "");
        return 2;
    }
    bool failed = false;
    // Waits for all threads, so the update below starts only when every stamp has been compared.
    const std::set<std::string> stale = check.wait();
    if (!stale.empty()) {
        std::vector<std::string> present;
        for (const std::string &p : stale) {
            uint64_t size;
            int64_t mtime;
            // Looked at again to tell changed from gone; the size and time themselves are not
            // used.
            const bool there = file_stamp(p, &size, &mtime);
            if (there) present.push_back(p);
            std::fprintf(stderr, "dxgrep: %s: %s since it was indexed; %s\n", p.c_str(),
                         there ? "changed" : "gone",
                         writable ? (there ? "read again" : "taken out of the index")
                                  : "its hits are left out (the index is read-only)");
        }
        if (writable) {
            IndexFigures f;
            std::string messages;
            // The stale files themselves are the roots: a gone one is removed.
            if (!update_index(db, module, present,
                              std::vector<std::string>(stale.begin(), stale.end()), 1, o.verbose,
                              false, &f, &messages, &error)) {
                std::fprintf(stderr, "dxgrep: %s: %s\n", o.inDb.c_str(), error.c_str());
                return 2;
            }
            std::fputs(messages.c_str(), stderr);
            // Replaces the first hits altogether, as documents read again have new paragraph ids
            // and checkpoints.
            if (!find_hits(db, o.query, limit, &hits, &error, &usage)) {
                std::fprintf(stderr, "dxgrep: %s\n", error.c_str());
                return 2;
            }
        } else {
            std::vector<Hit> kept;
            for (Hit &h : hits)
                if (!stale.count(h.path)) kept.push_back(std::move(h));
            hits.swap(kept);
            // A changed document may hold hits that cannot be known here, so the answer counts as
            // incomplete and the exit status is 2.
            failed = true;
        }
    }

    Matcher marks;
    PatternOptions po;
    // The index's tokenizer folds case, so the marks must ignore it too.
    po.ignoreCase = true;
    std::vector<PatternSource> patterns = query_patterns(o.query);
    if (!marks.compile(patterns, po, &error)) marks.compile({}, po, &error);  // nothing marked

    OutputStyle style;
    style.json = o.json;
    style.nul = o.nul;
    style.numbers = o.numbers;
    style.withFilename = o.withFilename != 0;
    const char *noColor = std::getenv("NO_COLOR");
    // JSON is never coloured. Color::Always wins over NO_COLOR, which counts only under Auto and
    // only when it is not empty.
    style.color =
        !o.json && (o.color == Color::Always ||
                    (o.color == Color::Auto && isatty(STDOUT_FILENO) && !(noColor && *noColor)));
    std::string out;
    // Hits come by score, so those of one document may lie apart; its reader is kept for the later
    // ones.
    std::map<std::string, std::unique_ptr<ParagraphReader>> readers;
    std::vector<Match> matches;
    uint64_t rank = 0;
    SearchStats total;
    for (const Hit &h : hits) {
        auto &reader = readers[h.path];
        if (!reader) {
            reader = std::make_unique<ParagraphReader>(module);
            if (!reader->open(h.path)) {
                std::fprintf(stderr, "dxgrep: %s: %s\n", h.path.c_str(), reader->error().c_str());
                failed = true;
                continue;
            }
        }
        Paragraph p;
        if (!reader->read(h.checkpoint, h.number, h.page, h.line, &p)) {
            std::fprintf(stderr, "dxgrep: %s: paragraph %llu: %s\n", h.path.c_str(),
                         static_cast<unsigned long long>(h.number), reader->error().c_str());
            failed = true;
            continue;
        }
        // Counted only after a successful read, so hits that fail leave no gap in the ranks. It
        // also gives the summary its count and the exit status its 0 or 1.
        ++rank;
        marks.find_all(p.text, &matches);
        std::vector<LineHits> lines = hits_by_line(p, matches);
        bool any = false;
        for (const LineHits &l : lines) any = any || l.touched;
        if (!any) lines[0].touched = true;  // a word only the tokenizer sees alike: the first line
        FilePrinter printer(style, h.path, &out);
        for (size_t i = 0; i < p.lines.size(); ++i) {
            if (!lines[i].touched) continue;
            LineOut l;
            l.page = p.lines[i].page;
            l.line = p.lines[i].line;
            l.paragraph = p.number;
            l.text = p.line_text(p.lines[i]);
            // The columns of a hit include the last one, while a span ends before its end: columns
            // 2 to 4 of a line with one byte per column become the span 2 to 5.
            const std::vector<uint32_t> starts = p.column_starts(p.lines[i]);
            for (const auto &[from, to] : lines[i].columns)
                l.spans.push_back({starts[from], starts[to + 1]});
            l.rank = rank;
            l.score = h.score;
            printer.line(l, true);
            total.matchedLines += 1;
            total.matches += lines[i].columns.size();
        }
        // Each paragraph is closed as a search of its own with one match, whatever the number of
        // lines printed.
        SearchStats one;
        one.searches = one.searchesWithMatch = 1;
        printer.end(one, {});
    }
    if (o.json) {
        total.searches = total.searchesWithMatch = rank;
        out += "{\"type\":\"summary\",\"data\":{\"elapsed_total\":" + json_elapsed(0) +
               ",\"stats\":" + json_stats(total) + "}}\n";
    }
    // With o.quiet all the work above is still done, since the exit status depends on it.
    if (!o.quiet && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) failed = true;
    if (std::fflush(stdout) != 0) failed = true;
    if (failed) return 2;
    return rank ? 0 : 1;
}

}  // namespace dxgrep
