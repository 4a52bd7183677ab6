/*
 * Brings the index in line with the files on disk. A plan comes first: walk the given paths,
 * collect the files and decide whether all must be read again. Files whose size and time still
 * match are then passed over, threads decode the rest, and the calling thread alone writes the
 * results to the database in path order, a batch per transaction. Last, documents below the walked
 * roots that were not found are removed and the module's version is recorded. A failure of the
 * database ends the run, but batches already committed stay; a file that cannot be read only marks
 * the run as failed.
 */
#include "index_build.h"

#include "document_paragraphs.h"
#include "index_read.h"
#include "index_shard.h"

#include "host/packed_state.h"
#include "host/tree_walk.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace dxgrep {

namespace {

// Documents written per transaction, and the text that closes one early.
constexpr size_t kBatchDocuments = 64;
constexpr size_t kBatchText = 8u << 20;
// Documents read ahead of the writer, at most.
constexpr size_t kReadAhead = 256;

// What the index held of a document when the run began; the map of these is not updated as
// documents are written.
struct Known {
    int64_t id = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    std::string sha256;
    // False at the end of the run makes the document a candidate for removal.
    bool seen = false;
};

// Holds the prepared statements of one run. Check ready() first, then make changes between begin()
// and commit(); a change that returns false leaves the transaction half done, to be rolled back by
// the caller.
class Writer {
  public:
    Writer(Db &db)
        : db_(db),
          insertDoc_(db,
                     "INSERT INTO documents(path, size, mtime_ns, sha256, generation,"
                     " first_paragraph, paragraphs) VALUES(?1, ?2, ?3, ?4, ?5, 0, 0)"),
          updateDoc_(db,
                     "UPDATE documents SET size = ?2, mtime_ns = ?3, sha256 = ?4,"
                     " generation = ?5 WHERE id = ?1"),
          setParas_(db, "UPDATE documents SET first_paragraph = ?2, paragraphs = ?3 WHERE id = ?1"),
          stampDoc_(db, "UPDATE documents SET mtime_ns = ?2 WHERE id = ?1"),
          countParas_(db, "SELECT first_paragraph, paragraphs FROM documents WHERE id = ?1"),
          deleteParas_(db, "DELETE FROM paragraphs WHERE id BETWEEN ?1 AND ?2"),
          deleteDoc_(db, "DELETE FROM documents WHERE id = ?1"),
          insertState_(db, "INSERT INTO states(tail) VALUES(?1)"),
          insertPara_(db,
                      "INSERT INTO paragraphs(document, number, page, line, head, state)"
                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6)"),
          insertText_(db, "INSERT INTO paragraph_text(rowid, text) VALUES(?1, ?2)") {
        // All stored states are loaded once, so that state_of can find an equal one without a
        // query for each paragraph.
        Stmt states(db, "SELECT id, tail FROM states");
        while (states.ok() && states.step() == SQLITE_ROW)
            states_[states.bytes(1)] = states.int64(0);
        Stmt orphans(db, "SELECT value FROM meta WHERE key = 'orphan_rows'");
        if (orphans.ok() && orphans.step() == SQLITE_ROW) orphans_ = std::stoll(orphans.bytes(0));
    }

    bool ready() const {
        return insertDoc_.ok() && updateDoc_.ok() && setParas_.ok() && stampDoc_.ok() &&
               countParas_.ok() && deleteParas_.ok() && deleteDoc_.ok() && insertState_.ok() &&
               insertPara_.ok() && insertText_.ok();
    }

    // IMMEDIATE takes the write lock at once: another writer shows up here and not in the middle
    // of a batch.
    bool begin() { return db_.exec("BEGIN IMMEDIATE"); }
    bool commit() {
        // The count goes into the same transaction as the deletions it counts, so the two cannot
        // disagree after a crash.
        Stmt s(db_, "UPDATE meta SET value = ?1 WHERE key = 'orphan_rows'");
        s.bind_text(1, std::to_string(orphans_));
        return s.run() && db_.exec("COMMIT");
    }
    void rollback() { db_.exec("ROLLBACK"); }

    // The paragraphs of a document leave; their text rows stay, orphaned.
    bool drop_paragraphs(int64_t doc) {
        countParas_.bind(1, doc);
        if (countParas_.step() != SQLITE_ROW) return false;
        // Both columns are read before the reset, which ends the row. The ids of a document are
        // consecutive, so a range deletes them: first 101 and n 3 give 101 to 103.
        const int64_t first = countParas_.int64(0), n = countParas_.int64(1);
        countParas_.reset();
        orphans_ += n;
        if (n == 0) return true;
        deleteParas_.bind(1, first).bind(2, first + n - 1);
        return deleteParas_.run();
    }

    bool remove(int64_t doc) {
        // The paragraphs go first, because their range is stored in the document's row.
        if (!drop_paragraphs(doc)) return false;
        deleteDoc_.bind(1, doc);
        return deleteDoc_.run();
    }

    bool stamp(int64_t doc, int64_t mtimeNs) {
        stampDoc_.bind(1, doc).bind(2, mtimeNs);
        return stampDoc_.run();
    }

    // The document's row and all its paragraphs; `known` is its row, 0 for
    // a new one.
    bool write(const std::string &path, int64_t known, const DocumentRead &r) {
        int64_t doc = known;
        if (known) {
            if (!drop_paragraphs(known)) return false;
            // Slot 1 is bound twice: bind_document puts the path there, which the INSERT wants,
            // and the id then replaces it, since ?1 is the id in the UPDATE. The order of the two
            // matters.
            bind_document(updateDoc_, path, r).bind(1, known);
            if (!updateDoc_.run()) return false;
        } else {
            bind_document(insertDoc_, path, r);
            if (!insertDoc_.run()) return false;
            doc = sqlite3_last_insert_rowid(db_.get());
        }
        // The paragraphs' ids follow each other: one writer, ids never used
        // again.
        int64_t first = 0;
        for (size_t i = 0; i < r.paragraphs.size(); ++i) {
            const IndexedParagraph &p = r.paragraphs[i];
            const int64_t state = state_of(p.checkpoint);
            if (state < 0) return false;
            insertPara_.bind(1, doc)
                .bind(2, static_cast<int64_t>(p.number))
                .bind(3, p.page)
                .bind(4, p.line);
            // The checkpoint is split: its first kHeadBytes stay in the paragraph's row, and the
            // rest is a row of states shared by all paragraphs with the same bytes.
            insertPara_.bind_blob(5, p.checkpoint.data(), kHeadBytes).bind(6, state);
            if (!insertPara_.run()) return false;
            const int64_t id = sqlite3_last_insert_rowid(db_.get());
            if (i == 0) first = id;
            // drop_paragraphs relies on an unbroken range, so a gap fails the write here instead
            // of letting a later deletion hit the wrong rows.
            if (id != first + static_cast<int64_t>(i)) return false;
            if (p.text.empty()) continue;
            // The text row takes the paragraph's id as its rowid, which ties the two tables
            // together. An empty paragraph has no text row but still takes an id and counts in the
            // range.
            insertText_.bind(1, id).bind_text(2, p.text);
            if (!insertText_.run()) return false;
        }
        // The range is known only after the inserts; a document without paragraphs gets 0 and 0.
        setParas_.bind(1, doc).bind(2, first).bind(3, static_cast<int64_t>(r.paragraphs.size()));
        return setParas_.run();
    }

  private:
    // Slots 2 to 5 mean the same in insertDoc_ and updateDoc_, so one function serves both.
    Stmt &bind_document(Stmt &s, const std::string &path, const DocumentRead &r) {
        s.bind_blob(1, path.data(), path.size());
        s.bind(2, static_cast<int64_t>(r.size)).bind(3, r.mtimeNs);
        s.bind_blob(4, r.sha256.data(), r.sha256.size());
        s.bind_text(5, r.generation);
        return s;
    }

    // The id of the row holding this checkpoint's packed tail, inserted if it is new; -1 when the
    // insert fails.
    int64_t state_of(const Checkpoint &c) {
        const std::vector<uint8_t> packed =
            dxhost::pack_state(c.data() + kHeadBytes, c.size() - kHeadBytes);
        std::string tail(packed.begin(), packed.end());
        auto it = states_.find(tail);
        if (it != states_.end()) return it->second;
        insertState_.bind_blob(1, tail.data(), tail.size());
        if (!insertState_.run()) return -1;
        const int64_t id = sqlite3_last_insert_rowid(db_.get());
        states_.emplace(std::move(tail), id);
        return id;
    }

    Db &db_;
    Stmt insertDoc_, updateDoc_, setParas_, stampDoc_, countParas_, deleteParas_, deleteDoc_,
        insertState_, insertPara_, insertText_;
    // Packed tail to row id, including the rows added in this run.
    std::unordered_map<std::string, int64_t> states_;
    int64_t orphans_ = 0;
};

// True for a root itself and what lies under it: with the root "/a/b", "/a/b/c" is below and
// "/a/bc" is not. "/" is tested apart because it already ends in the slash looked for. No roots
// means nothing is below.
bool below(const std::string &path, const std::vector<std::string> &roots) {
    for (const std::string &r : roots) {
        if (path == r) return true;
        if (path.size() > r.size() && path.compare(0, r.size(), r) == 0 &&
            (r == "/" || path[r.size()] == '/'))
            return true;
    }
    return false;
}

}  // namespace

// False also when the file is gone, so that such a path goes on to be read and reported.
bool stamp_unchanged(const std::string &path, uint64_t size, int64_t mtimeNs) {
    uint64_t now = 0;
    int64_t mtime = 0;
    return file_stamp(path, &now, &mtime) && now == size && mtime == mtimeNs;
}

// Works on the text alone: "/srv//docs/./" becomes "/srv/docs", while ".." and symbolic links stay
// as they are. If the working directory cannot be had, the path comes back unchanged.
std::string absolute_path(const std::string &path) {
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return path;
        p = std::string(cwd) + "/" + p;
    }
    // Lexical clean-up: "//", "/./" and a trailing "/" or "/." go.
    std::string out;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        const std::string part = p.substr(i, j - i);
        if (!part.empty() && part != ".") out += "/" + part;
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

// Returns false, with *error set, only when the database fails; unreadable files go to *messages
// and figures->failed. `paths` must hold no duplicates: a new path listed twice would be inserted
// twice, as `known` is filled only once.
bool update_index(Db &db, const dxhost::Module &module, const std::vector<std::string> &paths,
                  const std::vector<std::string> &roots, unsigned threads, bool verbose,
                  bool reread, IndexFigures *figures, std::string *messages, std::string *error,
                  const DocumentSource *source) {
    std::map<std::string, Known> known;
    {
        Stmt s(db, "SELECT id, path, size, mtime_ns, sha256 FROM documents");
        while (s.ok() && s.step() == SQLITE_ROW)
            known[s.bytes(1)] = {s.int64(0), static_cast<uint64_t>(s.int64(2)), s.int64(3),
                                 s.bytes(4)};
    }
    Writer writer(db);
    if (!writer.ready()) {
        *error = "the index cannot be written: " + db.error();
        return false;
    }

    // What must be read: new files, and those whose stamp changed.
    std::vector<std::string> work;
    for (const std::string &p : paths) {
        auto k = known.find(p);
        if (k != known.end()) {
            // Set before any reading: a file the walk found is not removed unless the reading
            // shows it is no DX document.
            k->second.seen = true;
            if (!reread && stamp_unchanged(p, k->second.size, k->second.mtimeNs)) {
                ++figures->unchanged;
                continue;
            }
        }
        work.push_back(p);
    }

    // Read on threads, written here in order, a batch per transaction.
    std::vector<std::optional<DocumentRead>> reads(work.size());
    std::mutex mu;
    std::condition_variable cv;
    std::atomic<size_t> next{0};
    size_t written = 0;
    bool stop = false;
    auto reader = [&]() {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= work.size()) return;
            {
                std::unique_lock<std::mutex> lock(mu);
                // Bounds the decoded documents held in memory: with 10 taken by the writer, index
                // 265 may start and 266 waits. The document the writer waits for is always inside
                // the window, so the two sides cannot block each other.
                cv.wait(lock, [&] { return stop || i < written + kReadAhead; });
                if (stop) return;
            }
            std::optional<DocumentRead> taken;
            // Called without the lock and from several threads at once. A source that has nothing
            // for the path leaves the file to be decoded here.
            if (source) taken = (*source)(work[i]);
            DocumentRead r = taken ? std::move(*taken) : read_document(module, work[i]);
            std::lock_guard<std::mutex> lock(mu);
            reads[i] = std::move(r);
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(1u, threads); ++t) pool.emplace_back(reader);

    bool ok = true;
    bool open = false;
    size_t batchDocs = 0, batchText = 0;
    auto fail = [&](const std::string &what) {
        *error = what + ": " + db.error();
        ok = false;
    };
    for (size_t i = 0; i < work.size() && ok; ++i) {
        DocumentRead r;
        {
            std::unique_lock<std::mutex> lock(mu);
            cv.wait(lock, [&] { return reads[i].has_value(); });
            r = std::move(*reads[i]);
            reads[i].reset();
            // Counts documents taken, not committed; it moves the window on and wakes readers held
            // back by it.
            written = i + 1;
            cv.notify_all();
        }
        const std::string &path = work[i];
        auto k = known.find(path);
        // 0 stands for a document the index does not have.
        const int64_t id = k != known.end() ? k->second.id : 0;
        if (!open && !(open = writer.begin())) fail("cannot start a transaction");
        if (!ok) break;
        if (r.failed) {
            *messages += "dxgrep: " + path + ": " + r.reason + "\n";
            figures->failed = true;
            if (id) k->second.seen = true;  // kept as it was
        } else if (!r.dx) {
            if (verbose)
                *messages +=
                    "dxgrep: " + path + ": passed over: not a DX document (" + r.reason + ")\n";
            if (id) k->second.seen = false;  // removed below
        } else if (id && !reread && r.sha256 == k->second.sha256) {
            if (!writer.stamp(id, r.mtimeNs)) fail("cannot update " + path);
            ++figures->touched;
        } else {
            if (!writer.write(path, id, r)) fail("cannot write " + path);
            ++(id ? figures->changed : figures->added);
            figures->paragraphs += r.paragraphs.size();
            for (const IndexedParagraph &p : r.paragraphs) batchText += p.text.size();
        }
        // Tested after each document, so a batch may pass the text limit by its last one. Files
        // passed over or failed count as documents too, but add no text.
        if (ok && (++batchDocs >= kBatchDocuments || batchText >= kBatchText)) {
            if (!writer.commit()) fail("cannot commit");
            open = false;
            batchDocs = batchText = 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        // Set under the lock, so a reader about to wait cannot miss it. After an error this frees
        // the readers held at the window; one that is decoding finishes its document first.
        stop = true;
        cv.notify_all();
    }
    // The readers use this function's locals by reference and must end before it returns.
    for (std::thread &t : pool) t.join();
    // Gone, or no longer DX documents: the index's documents below the roots
    // that this walk did not find.
    if (ok && !open && !(open = writer.begin())) fail("cannot start a transaction");
    // All removals share one transaction with what is left of the last batch.
    for (auto &[path, k] : known) {
        if (!ok) break;
        if (k.seen || !below(path, roots)) continue;
        if (!writer.remove(k.id)) fail("cannot remove " + path);
        ++figures->removed;
    }
    if (ok && open && !writer.commit()) fail("cannot commit");
    if (!ok && open) writer.rollback();
    return ok;
}

// Only reads the index. `db` may be null, for which nothing is ever reread.
IndexPlan plan_index(Db *db, const dxhost::Module &module, const std::vector<std::string> &paths,
                     const IndexRun &run, std::string *messages) {
    IndexPlan plan;
    for (const std::string &p : paths) {
        // Paths are stored absolute, so runs from different folders agree on a document's name.
        const std::string root = absolute_path(p);
        plan.roots.push_back(root);
        std::vector<dxhost::TreeFile> found;
        std::vector<dxhost::TreeProblem> trouble;
        dxhost::WalkOptions wo;
        wo.followLinks = run.followLinks;
        dxhost::walk_tree(root, wo, &found, &trouble);
        for (const dxhost::TreeProblem &t : trouble) {
            *messages += "dxgrep: " + t.path + ": " + t.reason + "\n";
            plan.problems = true;
        }
        for (const dxhost::TreeFile &f : found)
            if (f.notRegular.empty()) plan.files.push_back(f.path);
    }
    // Checkpoints taken by another filter module are not this one's: every
    // document of the index is read again, wherever it lies.
    const std::string moduleThen = db ? meta_value(*db, "module") : "";
    // An index with no module recorded counts as matching.
    plan.reread = !moduleThen.empty() && moduleThen != module.version_answer();
    if (plan.reread) {
        *messages += "dxgrep: " + run.name + ": built by another filter module (" + moduleThen +
                     "); every document is read again\n";
        // Adds documents outside the given paths. One that is gone becomes a root of its own,
        // since below() accepts a path equal to a root.
        for (const IndexedStamp &s : indexed_stamps(*db)) {
            uint64_t size;
            int64_t mtime;
            if (file_stamp(s.path, &size, &mtime))
                plan.files.push_back(s.path);
            else
                plan.roots.push_back(s.path);  // gone: removed
        }
    }
    // Overlapping paths, or the loop above, can list a file twice; unique drops only neighbours,
    // hence the sort.
    std::sort(plan.files.begin(), plan.files.end());
    plan.files.erase(std::unique(plan.files.begin(), plan.files.end()), plan.files.end());
    // A root that could not be walked removes nothing below it.
    if (plan.problems) plan.roots.clear();
    return plan;
}

bool index_paths(Db &db, const dxhost::Module &module, const std::vector<std::string> &paths,
                 const IndexRun &run, IndexFigures *f, std::string *messages, std::string *error) {
    const IndexPlan plan = plan_index(&db, module, paths, run, messages);
    // 0 threads means one for each processor; the system may answer 0 for that as well.
    const unsigned threads =
        run.threads ? run.threads : std::max(1u, std::thread::hardware_concurrency());
    bool ok = update_index(db, module, plan.files, plan.roots, threads, run.verbose, plan.reread, f,
                           messages, error, run.source);
    const std::string moduleNow = module.version_answer();
    // Recorded only after the update succeeds: if a rereading stops midway, the old version stays
    // and the next run rereads everything again.
    if (ok && meta_value(db, "module") != moduleNow && !set_meta_value(db, "module", moduleNow)) {
        *error = "cannot record the module: " + db.error();
        ok = false;
    }
    // Trouble in the walk does not undo the update, it only changes the exit status.
    if (plan.problems) f->failed = true;
    return ok;
}

// Returns 2 if the index could not be updated, or if it was but some file or folder could not be
// read; 0 otherwise.
int build_index(const Options &o, const dxhost::Module &module) {
    Db db;
    bool writable = true;
    std::string error;
    if (!open_index(db, o.indexDb, IndexMode::Update, &writable, &error)) {
        std::fprintf(stderr, "dxgrep: %s\n", error.c_str());
        return 2;
    }
    IndexRun run;
    run.name = o.indexDb;
    run.followLinks = o.followLinks;
    run.threads = o.threads;
    run.verbose = o.verbose;
    // The reads of the bulk job's workers, where they are still good.
    ShardSet shards;
    std::atomic<uint64_t> fromShards{0};
    // Runs on the reader threads, hence the atomic counter. run.source points to this local, which
    // outlives the call to index_paths.
    const DocumentSource taken = [&](const std::string &path) {
        std::optional<DocumentRead> r = shards.take(path);
        if (r) ++fromShards;
        return r;
    };
    if (!o.shardsDir.empty()) {
        if (!shards.open(o.shardsDir, module, &error)) {
            std::fprintf(stderr, "dxgrep: %s\n", error.c_str());
            return 2;
        }
        run.source = &taken;
    }
    IndexFigures f;
    std::string messages;
    const bool ok = index_paths(db, module, o.paths, run, &f, &messages, &error);
    std::fputs(messages.c_str(), stderr);
    if (!ok) {
        std::fprintf(stderr, "dxgrep: %s: %s; the index is as the last finished batch left it\n",
                     o.indexDb.c_str(), error.c_str());
        return 2;
    }
    // Moves the write-ahead log into the database file and empties it. The result is not needed:
    // the data is already committed.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!o.quiet)
        std::fprintf(stderr,
                     "dxgrep: %s: %llu documents added, %llu changed, %llu unchanged, %llu removed;"
                     " %llu paragraphs written\n",
                     o.indexDb.c_str(), static_cast<unsigned long long>(f.added),
                     static_cast<unsigned long long>(f.changed),
                     static_cast<unsigned long long>(f.unchanged + f.touched),
                     static_cast<unsigned long long>(f.removed),
                     static_cast<unsigned long long>(f.paragraphs));
    if (!o.quiet && !o.shardsDir.empty())
        std::fprintf(stderr, "dxgrep: %s: %llu documents taken from %zu shards\n",
                     o.indexDb.c_str(), static_cast<unsigned long long>(fromShards.load()),
                     shards.size());
    return f.failed ? 2 : 0;
}

}  // namespace dxgrep
