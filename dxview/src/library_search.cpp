/*
 * Answers full-text queries over the root's documents from a dxgrep index and turns a hit into a
 * place where its document can be opened. start() comes first: it settles the index path and, with
 * building on, starts the thread that sleeps until a build is wanted. search() and place() open
 * the index anew for reading, so they share with that thread just the index file and the flags
 * under the mutex. A hit's file is compared with the stamp stored at indexing: an unchanged one is
 * read from its checkpoint for a snippet, a changed one is listed as stale and asks for another
 * build.
 */
#include "library_search.h"

#include "index_build.h"
#include "index_query.h"
#include "index_read.h"
#include "index_schema.h"
#include "paragraph_splitter.h"
#include "pattern.h"

#include "host/json.h"
#include "host/utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace dxview {

namespace {

using dxhost::Json;

// Bytes of a paragraph's text shown around its first match.
constexpr size_t kSnippetBefore = 80;
constexpr size_t kSnippetAfter = 200;

// The index this server keeps for its root: a file in the cache folder
// named by a hash of the root's real path.
std::string cached_index_path(const std::string &rootReal, std::string *error) {
    std::string base;
    // A relative value is passed over as if unset, since the folder would then depend on where the
    // server was started.
    if (const char *x = std::getenv("XDG_CACHE_HOME"); x && *x == '/')
        base = x;
    else if (const char *h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.cache";
    else {
        *error =
            "no cache folder for the library's index ($XDG_CACHE_HOME and $HOME unset); "
            "name one with --index";
        return "";
    }
    base += "/dxview";
    // Makes the folders from the top down, as mkdir makes one level at a time: for
    // /home/u/.cache/dxview the parts are /home, /home/u, /home/u/.cache and then the whole.
    for (size_t at = 1; at != std::string::npos; at = base.find('/', at + 1)) {
        const std::string part = base.substr(0, base.find('/', at + 1));
        // A folder that exists already is the usual case, not a failure.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the cache folder " + part + ": " + std::strerror(errno);
            return "";
        }
        if (part == base) break;
    }
    // 64-bit FNV-1a over the bytes of the path. The name must stay the same from one run to the
    // next, or the server would not find its earlier index; std::hash does not promise that.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : rootReal) h = (h ^ c) * 0x100000001b3ull;
    char name[40];
    std::snprintf(name, sizeof name, "/library-%016llx.db", static_cast<unsigned long long>(h));
    return base + name;
}

// `path` (absolute, as the index holds it) as a name below the root, or ""
// when it does not lie there.
std::string name_below(const Root &root, const std::string &path) {
    // The closing slash keeps a sibling out: with the root /docs, /docs2/a does not match
    // "/docs/". The root "/" already ends in one.
    const std::string prefix = root.real() == "/" ? "/" : root.real() + "/";
    std::string name;
    if (path.compare(0, prefix.size(), prefix) == 0) {
        name = path.substr(prefix.size());
    } else {
        // The index may hold the path through a link, so its real path gets a second try; a file
        // that no longer exists has none and gives "".
        char buf[PATH_MAX];
        if (!realpath(path.c_str(), buf)) return "";
        const std::string real = buf;
        if (real.compare(0, prefix.size(), prefix) != 0) return "";
        name = real.substr(prefix.size());
    }
    // Both ways end here, so a path that merely begins with the root's prefix is still refused
    // when the rest is not well formed.
    return Root::well_formed(name) ? name : "";
}

// The start of the UTF-8 character that holds byte `at` of `s`.
size_t char_start(const std::string &s, size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    // An `at` at or past the end comes back unchanged; snippet_json cuts it to the text's size.
    return at;
}

// A piece of the paragraph's text around its first match, as runs of
// plain and marked text.
void snippet_json(Json &j, const std::string &text, const std::vector<dxgrep::Match> &marks) {
    const size_t first = marks.empty() ? 0 : marks.front().start;
    // Both ends move back to the start of a character, so that no run holds half of one. A first
    // match at byte 300 gives about 220 to 500; one at byte 50 starts the piece at 0.
    const size_t from = first > kSnippetBefore ? char_start(text, first - kSnippetBefore) : 0;
    const size_t to = std::min(text.size(), char_start(text, first + kSnippetAfter));
    auto plain = [&](size_t a, size_t b) {
        if (b > a) j.open().field("text", text.substr(a, b - a)).field("mark", false).close();
    };
    j.key("snippet").open_array();
    if (from > 0) j.open().field("text", "…").field("mark", false).close();
    size_t at = from;
    for (const dxgrep::Match &m : marks) {
        // Skips a match that overlaps the one before or runs past the piece: after 10 to 15, a
        // match 12 to 20 is dropped, as `at` is 15. Its text is not lost, since the next plain run
        // starts from `at`.
        if (m.start < at || m.end > to) continue;
        plain(at, m.start);
        // An empty match gets no marked run; it just splits the plain text around it.
        if (m.end > m.start)
            j.open()
                .field("text", text.substr(m.start, m.end - m.start))
                .field("mark", true)
                .close();
        at = m.end;
    }
    plain(at, to);
    if (to < text.size()) j.open().field("text", "…").field("mark", false).close();
    j.close_array();
}

}  // namespace

// The state behind LibrarySearch. It lives on the heap at a fixed address, which the builder
// thread relies on, and it keeps references to the module and the root, so both must outlive it.
struct LibrarySearch::Impl {
    const dxhost::Module &module;
    const Root &root;
    SearchConfig config;
    ServerBounds limits;
    std::string path;  // the index file

    std::mutex mu;  // what follows
    std::condition_variable wake;
    bool wanted = false, stop = false, building = false, built = false;
    std::string buildError;
    std::thread builder;

    Impl(const dxhost::Module &m, const Root &r, const SearchConfig &c, const ServerBounds &l)
        : module(m), root(r), config(c), limits(l) {}

    // Opens the index for a reading; the HTTP status of a failure, 0.
    int open(dxgrep::Db &db, std::string *why) {
        // Takes `mu` on its failure paths, so a caller must not hold it.
        bool writable = false;
        if (!dxgrep::open_index(db, path, dxgrep::IndexMode::Read, &writable, why)) {
            std::lock_guard<std::mutex> lock(mu);
            if (config.build && !built) {
                *why = "the library's index is being built; ask again in a moment";
                return 503;
            }
            return 500;
        }
        const std::string then = dxgrep::meta_value(db, "module");
        // The stored checkpoints are states of the filter module, so an index made by another
        // version is refused even though it opens. Until a first build has succeeded this counts
        // as a passing state, 503 instead of 500.
        if (then != module.version_answer()) {
            std::lock_guard<std::mutex> lock(mu);
            if (config.build && !built) {
                *why = "the library's index is being built; ask again in a moment";
                return 503;
            }
            *why = "the library's index was made by another filter module (" + then +
                   "); bring it up to date with dxgrep --index, or start dxview with "
                   "--build-index";
            return 500;
        }
        return 0;
    }

    // Does nothing without --build-index, where no thread waits. Requests made during a build fold
    // into one flag and so lead to one more build, not one each.
    void ask_for_build() {
        if (!config.build) return;
        {
            std::lock_guard<std::mutex> lock(mu);
            wanted = true;
        }
        wake.notify_all();
    }

    // The background build: the root's documents, whenever asked.
    void build_loop() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mu);
                // The condition is tested under the lock before sleeping, so a request made before
                // the wait began is not missed.
                wake.wait(lock, [&] { return wanted || stop; });
                // Looked at between builds only: a build that is running goes on to its end before
                // the thread stops.
                if (stop) return;
                // Cleared before the work starts, so a request that comes in during the build sets
                // it again and the documents are gone through once more.
                wanted = false;
                building = true;
            }
            dxgrep::Db db;
            bool writable = true;
            std::string error, messages;
            dxgrep::IndexFigures f;
            bool ok = dxgrep::open_index(db, path, dxgrep::IndexMode::Update, &writable, &error);
            if (ok) {
                // A quarter of the processors, at least one: 8 give 2 threads, and an unknown
                // count, reported as 0, gives 1.
                dxgrep::IndexRun run;
                run.name = path;
                // A few threads: the server's readers come first.
                run.threads = std::max(1u, std::thread::hardware_concurrency() / 4);
                ok = dxgrep::index_paths(db, module, {root.real()}, run, &f, &messages, &error);
                // Moves what SQLite's write-ahead log holds into the index file and cuts the log
                // to nothing, so that it does not stay large between builds.
                if (ok) db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            }
            // Passes the messages on line by line under dxview's own name; a last line without a
            // newline counts too.
            for (size_t at = 0; at < messages.size();) {
                size_t end = messages.find('\n', at);
                if (end == std::string::npos) end = messages.size();
                std::string line = messages.substr(at, end - at);
                if (line.rfind("dxgrep: ", 0) == 0) line.erase(0, 8);
                std::fprintf(stderr, "dxview: library index: %s\n", line.c_str());
                at = end + 1;
            }
            if (!ok) std::fprintf(stderr, "dxview: %s: %s\n", path.c_str(), error.c_str());
            std::lock_guard<std::mutex> lock(mu);
            building = false;
            // Stays true once a build has succeeded: a later failure shows in buildError, while
            // open() stops answering that the index is being built.
            built = built || ok;
            buildError = ok ? "" : error;
        }
    }

    // The text of the paragraph at `hit`, read again from its checkpoint in
    // the file `fd` (below the root).  False when it cannot be read.
    bool paragraph_text(dxhost::UniqueFd fd, const std::string &name, const dxgrep::IndexedHit &hit,
                        std::string *text) {
        const std::string real = root.inside(name);
        // The document gets the folder that holds it along with the descriptor; for a file
        // directly under "/" that folder is "/" itself.
        const size_t slash = real.rfind('/');
        dxhost::FdFile::Ptr f = dxhost::FdFile::adopt(
            std::move(fd), slash == std::string::npos || slash == 0 ? "/" : real.substr(0, slash));
        if (!f) return false;
        dxhost::Document doc(module);
        ParagraphSplitter splitter(limits.maxParagraphItems, true);
        if (!doc.open(std::move(f), name) || !doc.start(splitter) || !doc.resume(hit.checkpoint))
            return false;
        // Steps until the splitter has one whole paragraph. The document's last paragraph has no
        // successor to end it, so a step other than Paragraph closes it by hand.
        for (;;) {
            const dxhost::Document::Step s = doc.step();
            if (splitter.ready()) break;
            if (s != dxhost::Document::Step::Paragraph) {
                splitter.close_last();
                break;
            }
        }
        doc.finish();
        if (!splitter.ready()) return false;
        *text = splitter.take().text;
        return true;
    }
};

LibrarySearch::LibrarySearch(const dxhost::Module &module, const Root &root,
                             const SearchConfig &config, const ServerBounds &limits)
    : impl_(std::make_unique<Impl>(module, root, config, limits)) {}

LibrarySearch::~LibrarySearch() {
    {
        // `stop` is set under the lock so that the builder cannot miss it between its test and its
        // sleep.
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->stop = true;
    }
    impl_->wake.notify_all();
    // The thread uses *impl_, so it must have ended before that is destroyed; without a build
    // there is none to join.
    if (impl_->builder.joinable()) impl_->builder.join();
}

std::string LibrarySearch::index_path() const { return impl_->path; }

bool LibrarySearch::start(std::string *error) {
    Impl &m = *impl_;
    m.path = m.config.db;
    if (m.path.empty() && m.config.build) m.path = cached_index_path(m.root.real(), error);
    // An empty path is no failure when no build was asked for: the search is merely off. With a
    // build it means that no cache folder could be had, and *error is set.
    if (m.path.empty()) return !m.config.build;
    dxgrep::Db db;
    bool writable = false;
    if (!dxgrep::open_index(db, m.path,
                            m.config.build ? dxgrep::IndexMode::Update : dxgrep::IndexMode::Read,
                            &writable, error))
        return false;
    // An index that is only read cannot be brought up to date here, so a module mismatch ends the
    // start. With a build the check is left to open().
    if (!m.config.build) {
        const std::string then = dxgrep::meta_value(db, "module");
        if (then != m.module.version_answer()) {
            *error = m.path + ": its checkpoints were taken by another filter module (" + then +
                     "); bring it up to date with dxgrep --index, or start dxview with "
                     "--build-index";
            return false;
        }
        return true;
    }
    // Needs no lock, as the thread does not exist yet; it makes the first build start at once.
    m.wanted = true;
    m.builder = std::thread([&m] { m.build_loop(); });
    return true;
}

std::string LibrarySearch::state_json() {
    Impl &m = *impl_;
    Json j;
    j.open().field("enabled", !m.path.empty());
    {
        // Held for this block only: open() below may take the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(m.mu);
        j.field("building", m.building || m.wanted).field("error", m.buildError);
    }
    int64_t documents = 0;
    if (!m.path.empty()) {
        dxgrep::Db db;
        std::string why;
        // An index that cannot be read yet counts as 0 documents, not as an error.
        if (m.open(db, &why) == 0) documents = dxgrep::indexed_documents(db);
    }
    j.field("documents", documents).close();
    return j.text();
}

int LibrarySearch::search(const std::string &query, uint32_t limit, std::string *json) {
    Impl &m = *impl_;
    // Failures carry a JSON body too, with the same status inside it as the one returned.
    auto fail = [&](int status, const std::string &why) {
        Json j;
        j.open().field("error", why).field("status", status).close();
        *json = j.text();
        return status;
    };
    if (m.path.empty())
        return fail(404, "no library index: start dxview with --index DB or --build-index");
    dxgrep::Db db;
    std::string why;
    if (const int status = m.open(db, &why)) return fail(status, why);
    std::vector<dxgrep::IndexedHit> hits;
    bool usage = false;
    if (!dxgrep::find_hits(db, query, limit, &hits, &why, &usage))
        return fail(usage ? 400 : 500, why);

    dxgrep::Matcher marks;
    dxgrep::PatternOptions po;
    po.ignoreCase = true;
    // The patterns serve only the marking, so when they do not compile the search goes on with
    // none.
    if (!marks.compile(dxgrep::query_patterns(query), po, &why)) marks.compile({}, po, &why);

    Json j;
    j.open().field("query", query).key("hits").open_array();
    uint64_t outside = 0;
    std::vector<std::string> stale;
    std::vector<dxgrep::Match> found;
    for (const dxgrep::IndexedHit &h : hits) {
        const std::string name = name_below(m.root, h.path);
        if (name.empty()) {
            // Hits outside the root are counted but not named, so the answer gives away no path
            // from there.
            ++outside;
            continue;
        }
        PathStatus ps;
        dxhost::UniqueFd fd = m.root.open_file(name, &ps, &why);
        // The stamp is taken from the open descriptor that paragraph_text then reads, so both
        // concern the same file even if the name is replaced meanwhile.
        const FileStamp now = fd ? stamp_of(fd.get()) : FileStamp{};
        // A document that cannot be opened counts as changed as well.
        const bool changed = !fd || now.size != h.size || now.mtimeNs != h.mtimeNs;
        std::string text;
        const bool read = !changed && m.paragraph_text(std::move(fd), name, h, &text);
        if (changed && std::find(stale.begin(), stale.end(), name) == stale.end())
            stale.push_back(name);
        j.open()
            .field("id", h.paragraph)
            .path_field("name", name)
            .field("paragraph", h.number - 1)
            .field("layoutPage", h.page)
            .field("layoutLine", h.line)
            .field("score", h.score)
            .field("stale", changed);
        if (read) {
            marks.find_all(text, &found);
            snippet_json(j, text, found);
        } else {
            j.key("snippet").open_array().close_array();
        }
        j.close();
    }
    j.close_array().field("outside", outside).key("stale").open_array();
    for (const std::string &s : stale) j.str(s);
    // Taken before the request below, so this answer's state does not yet show the build that this
    // search itself asks for.
    j.close_array().key("state").raw(state_json()).close();
    if (!stale.empty()) m.ask_for_build();
    *json = j.text();
    return 200;
}

int LibrarySearch::place(int64_t id, std::optional<uint32_t> number, IndexPlace *out,
                         std::string *why) {
    Impl &m = *impl_;
    if (m.path.empty()) {
        *why = "no library index: start dxview with --index DB or --build-index";
        return 404;
    }
    dxgrep::Db db;
    if (const int status = m.open(db, why)) return status;
    dxgrep::IndexedHit h;
    // The index counts paragraphs from 1 and callers from 0, so 0 asks for 1. Widening before
    // adding keeps the largest uint32_t from wrapping to 0.
    const bool found = number ? dxgrep::paragraph_of(db, id, uint64_t{*number} + 1, &h, why)
                              : dxgrep::hit_by_id(db, id, &h, why);
    // The status hangs on the message's wording: "damaged" in *why gives 500, anything else means
    // not found. Rewording the index's messages can change it.
    if (!found) return why->find("damaged") != std::string::npos ? 500 : 404;
    out->name = name_below(m.root, h.path);
    if (out->name.empty()) {
        *why = "the hit's document is not below the root";
        return 403;
    }
    // The size and time are those stored at indexing; the file as it is now is not looked at here.
    out->id = h.paragraph;
    out->size = h.size;
    out->mtimeNs = h.mtimeNs;
    out->layoutPage = h.page;
    out->layoutLine = h.line;
    out->at.state = h.checkpoint;
    out->at.para = static_cast<uint32_t>(h.number - 1);
    return 200;
}

}  // namespace dxview
