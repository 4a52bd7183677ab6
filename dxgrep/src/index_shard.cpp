/*
 * Carries documents read elsewhere into an index build, through SQLite files of their own.
 * write_shard reads documents on several threads and stores each through put, under one lock. On
 * the other side ShardSet::open has to accept a folder's shards first; take then looks up one path
 * at a time and rebuilds its DocumentRead, or returns nothing, which leaves the reading to the
 * caller. list_to_read compares the planned files with the stamps in the index and prints those
 * that need reading.
 */
#include "index_shard.h"

#include "index_read.h"
#include "index_schema.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace dxgrep {

namespace {

// The UNIQUE path gives take an index to search by, and makes a second insert of the same path
// fail, which ends write_shard without a shard. Paragraphs are keyed by (document, number) without
// rowids, so one document's rows lie together in number order.
constexpr const char kShardSchema[] = R"sql(
CREATE TABLE shard_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE shard_documents(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE,
  dx INTEGER NOT NULL,
  failed INTEGER NOT NULL,
  reason TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  sha256 BLOB NOT NULL,
  generation TEXT NOT NULL);
CREATE TABLE shard_paragraphs(
  document INTEGER NOT NULL,
  number INTEGER NOT NULL,
  page INTEGER NOT NULL,
  line INTEGER NOT NULL,
  checkpoint BLOB NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY(document, number)) WITHOUT ROWID;
)sql";

// On failure *out keeps the caller's value: in open the version then stays 0 and fails the
// comparison with kShardVersion, which is 1.
bool int_pragma(Db &db, const char *sql, int64_t *out) {
    Stmt s(db, sql);
    if (!s.ok() || s.step() != SQLITE_ROW) return false;
    *out = s.int64(0);
    return true;
}

// One document into the open shard.
bool put(Db &db, const std::string &path, const DocumentRead &r) {
    Stmt d(db,
           "INSERT INTO shard_documents(path, dx, failed, reason, size, mtime_ns, sha256,"
           " generation) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    d.bind_blob(1, path.data(), path.size()).bind(2, r.dx).bind(3, r.failed);
    d.bind_text(4, r.reason).bind(5, static_cast<int64_t>(r.size)).bind(6, r.mtimeNs);
    d.bind_blob(7, r.sha256.data(), r.sha256.size()).bind_text(8, r.generation);
    if (!d.ok() || !d.run()) return false;
    // Taken while write_shard holds its lock, so no other thread's insert can come between; it
    // ties the paragraphs to the document row just made.
    const int64_t id = sqlite3_last_insert_rowid(db.get());
    Stmt p(db,
           "INSERT INTO shard_paragraphs(document, number, page, line, checkpoint, text)"
           " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!p.ok()) return false;
    for (const IndexedParagraph &ip : r.paragraphs) {
        p.bind(1, id).bind(2, static_cast<int64_t>(ip.number)).bind(3, ip.page).bind(4, ip.line);
        p.bind_blob(5, ip.checkpoint.data(), ip.checkpoint.size()).bind_text(6, ip.text);
        if (!p.run()) return false;
    }
    return true;
}

}  // namespace

bool ShardSet::open(const std::string &dir, const dxhost::Module &module, std::string *error) {
    DIR *d = opendir(dir.c_str());
    if (!d) {
        *error = dir + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".db") == 0) names.push_back(n);
    }
    closedir(d);
    // readdir promises no order. Sorting fixes the order in which take asks the shards, and so
    // which one answers for a path that two of them hold.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        const std::string path = dir + "/" + n;
        auto db = std::make_unique<Db>();
        int64_t app = 0, version = 0;
        if (!db->open(path, SQLITE_OPEN_READONLY) ||
            !int_pragma(*db, "PRAGMA application_id", &app)) {
            *error = path + ": " + db->error();
            return false;
        }
        int_pragma(*db, "PRAGMA user_version", &version);
        if (app != kShardId || version != kShardVersion) {
            *error = path + ": not a shard of this dxgrep";
            return false;
        }
        Stmt m(*db, "SELECT value FROM shard_meta WHERE key = 'module'");
        const std::string by = m.ok() && m.step() == SQLITE_ROW ? m.bytes(0) : "";
        if (by != module.version_answer()) {
            *error = path + ": read by another filter module (" + by + ")";
            return false;
        }
        shards_.push_back(std::move(db));
    }
    return true;
}

// The first shard that holds the path decides: later ones are not asked, even when its copy turns
// out stale or damaged.
std::optional<DocumentRead> ShardSet::take(const std::string &path) {
    // Held for the whole lookup, because the calling threads share the same connections.
    std::lock_guard<std::mutex> lock(mu_);
    for (auto &db : shards_) {
        Stmt d(*db,
               "SELECT id, dx, failed, reason, size, mtime_ns, sha256, generation"
               " FROM shard_documents WHERE path = ?1");
        d.bind_blob(1, path.data(), path.size());
        if (!d.ok() || d.step() != SQLITE_ROW) continue;
        DocumentRead r;
        const int64_t id = d.int64(0);
        r.dx = d.int64(1) != 0;
        r.failed = d.int64(2) != 0;
        r.reason = d.bytes(3);
        r.size = static_cast<uint64_t>(d.int64(4));
        r.mtimeNs = d.int64(5);
        r.sha256 = d.bytes(6);
        r.generation = d.bytes(7);
        // A read that failed there is tried again here, and so is a file
        // that changed since.
        if (r.failed || !stamp_unchanged(path, r.size, r.mtimeNs)) return std::nullopt;
        Stmt p(*db,
               "SELECT number, page, line, checkpoint, text FROM shard_paragraphs"
               " WHERE document = ?1 ORDER BY number");
        p.bind(1, id);
        int rc;
        while ((rc = p.step()) == SQLITE_ROW) {
            IndexedParagraph ip;
            ip.number = static_cast<uint64_t>(p.int64(0));
            ip.page = static_cast<uint32_t>(p.int64(1));
            ip.line = static_cast<uint32_t>(p.int64(2));
            const std::string cp = p.bytes(3);
            if (cp.size() != ip.checkpoint.size()) return std::nullopt;  // damaged: read here
            std::memcpy(ip.checkpoint.data(), cp.data(), cp.size());
            ip.text = p.bytes(4);
            r.paragraphs.push_back(std::move(ip));
        }
        // A read error ends the loop too; the paragraphs gathered so far would then pass for the
        // whole document, so they are dropped.
        if (rc != SQLITE_DONE) return std::nullopt;
        return r;
    }
    return std::nullopt;
}

// Returns 2 also when some file could not be read, although the shard is then still committed: it
// records the failure, and take gives nothing for such a row.
int write_shard(const Options &o, const dxhost::Module &module) {
    struct stat st;
    if (stat(o.shardPath.c_str(), &st) == 0) {
        std::fprintf(stderr, "dxgrep: %s: exists; a shard is written new\n", o.shardPath.c_str());
        return 2;
    }
    Db db;
    const std::string sql = std::string("BEGIN;") + kShardSchema +
                            "PRAGMA application_id = " + std::to_string(kShardId) +
                            "; PRAGMA user_version = " + std::to_string(kShardVersion) + ";";
    if (!db.open(o.shardPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) ||
        !db.exec(sql.c_str())) {
        std::fprintf(stderr, "dxgrep: %s: %s\n", o.shardPath.c_str(), db.error().c_str());
        return 2;
    }
    Stmt m(db, "INSERT INTO shard_meta VALUES('module', ?1)");
    m.bind_text(1, module.version_answer());
    bool ok = m.ok() && m.run();
    // Read on threads, written here one at a time, all in one transaction:
    // a shard is whole or not used.
    std::vector<std::string> files;
    for (const std::string &p : o.paths) files.push_back(absolute_path(p));
    std::mutex mu;
    std::atomic<size_t> next{0};
    bool failed = false;
    std::string messages;
    // With 3 files and 8 cores this gives 3 threads; with no files, or a core count reported as 0,
    // it still gives 1.
    const unsigned threads =
        std::max(1u, std::min<unsigned>(o.threads ? o.threads : std::thread::hardware_concurrency(),
                                        static_cast<unsigned>(files.size())));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                const DocumentRead r = read_document(module, files[i]);
                // Reading runs in parallel; from here the lock guards messages, failed, ok and the
                // one connection. After a failed put the remaining files are still read but no
                // longer stored.
                std::lock_guard<std::mutex> lock(mu);
                if (r.failed) {
                    messages += "dxgrep: " + files[i] + ": " + r.reason + "\n";
                    failed = true;
                }
                if (ok && !put(db, files[i], r)) ok = false;
            }
        });
    for (std::thread &t : pool) t.join();
    std::fputs(messages.c_str(), stderr);
    if (!ok || !db.exec("COMMIT")) {
        std::fprintf(stderr, "dxgrep: %s: %s\n", o.shardPath.c_str(), db.error().c_str());
        // The message above needs the connection, so closing comes after it; closing drops the
        // uncommitted transaction before the file is removed.
        db.close();
        std::remove(o.shardPath.c_str());
        return 2;
    }
    return failed ? 2 : 0;
}

int list_to_read(const Options &o, const dxhost::Module &module) {
    // No index yet: everything is read.
    Db db;
    bool writable = false;
    std::string error;
    struct stat st;
    const bool exists = stat(o.indexDb.c_str(), &st) == 0;
    if (exists && !open_index(db, o.indexDb, IndexMode::Read, &writable, &error)) {
        std::fprintf(stderr, "dxgrep: %s\n", error.c_str());
        return 2;
    }
    IndexRun run;
    run.name = o.indexDb;
    run.followLinks = o.followLinks;
    std::string messages;
    const IndexPlan plan = plan_index(exists ? &db : nullptr, module, o.paths, run, &messages);
    std::fputs(messages.c_str(), stderr);
    std::vector<IndexedStamp> known;
    // Without an index, or when the plan wants everything read again, known stays empty and no
    // file is skipped below.
    if (exists && !plan.reread) known = indexed_stamps(db);
    std::sort(known.begin(), known.end(),
              [](const IndexedStamp &a, const IndexedStamp &b) { return a.path < b.path; });
    std::string out;
    for (const std::string &f : plan.files) {
        auto k = std::lower_bound(
            known.begin(), known.end(), f,
            [](const IndexedStamp &s, const std::string &p) { return s.path < p; });
        // lower_bound may land on the next greater path (on 'b' when asked for 'a'), hence the
        // test for equality before the stamp is compared.
        if (k != known.end() && k->path == f && stamp_unchanged(f, k->size, k->mtimeNs)) continue;
        out += f;
        // A path can hold a newline but no NUL, so the list can be split again without doubt.
        out.push_back('\0');
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return 2;
    return plan.problems ? 2 : 0;
}

}  // namespace dxgrep
