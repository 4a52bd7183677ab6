/*
 * Creates, opens and checks the SQLite file that holds the index. open_index tells from the
 * application id and version in the file's header whether it can use the file, and lets create
 * fill an empty one. Facts about the whole index, such as the module that took its checkpoints,
 * are kept as text in the meta table and go through meta_value and set_meta_value.
 */
#include "index_schema.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace dxgrep {

namespace {

// With content='' the text table keeps only its word index, so a paragraph's text cannot be read
// back from it. Its rowids are the ids of paragraphs, and AUTOINCREMENT never gives an id twice,
// so a text row left without its paragraph cannot match a newer one. A checkpoint is split into
// the paragraph's head and a packed tail in states.
constexpr const char kSchema[] = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE documents(
  id INTEGER PRIMARY KEY,
  path BLOB NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  sha256 BLOB NOT NULL,
  generation TEXT NOT NULL,
  first_paragraph INTEGER NOT NULL,
  paragraphs INTEGER NOT NULL);
CREATE TABLE states(id INTEGER PRIMARY KEY, tail BLOB NOT NULL);
CREATE TABLE paragraphs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  document INTEGER NOT NULL REFERENCES documents(id),
  number INTEGER NOT NULL,
  page INTEGER NOT NULL,
  line INTEGER NOT NULL,
  head BLOB NOT NULL,
  state INTEGER NOT NULL REFERENCES states(id));
CREATE VIRTUAL TABLE paragraph_text USING fts5(text, content='', columnsize=0,
  tokenize='unicode61 remove_diacritics 2');
INSERT INTO meta VALUES
  ('format', 'dxgrep index'), ('version', '2'), ('checkpoint_size', '452'),
  ('tokenizer', 'unicode61 remove_diacritics 2'), ('orphan_rows', '0'), ('module', '');
)sql";

// Only ever sets *ok to false, so one flag, true at the start, can serve several calls in a row.
int64_t pragma_int(Db &db, const char *sql, bool *ok) {
    Stmt s(db, sql);
    if (!s.ok() || s.step() != SQLITE_ROW) {
        *ok = false;
        return 0;
    }
    return s.int64(0);
}

bool create(Db &db, std::string *error) {
    // The header numbers are set in the same transaction as the tables. A creation that is
    // interrupted leaves an empty database, which the next update fills.
    const std::string sql = std::string("BEGIN;") + kSchema +
                            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kIndexVersion) +
                            "; COMMIT;";
    if (!db.exec(sql.c_str())) {
        *error = "cannot create the index: " + db.error();
        // Comes after db.error() is read, since another statement would replace the message.
        db.exec("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace

// A missing key and a failed statement both give "", which find_hits turns into 0 for orphan_rows.
std::string meta_value(Db &db, const char *key) {
    Stmt s(db, "SELECT value FROM meta WHERE key = ?1");
    if (!s.ok()) return "";
    s.bind_text(1, key);
    return s.step() == SQLITE_ROW ? s.bytes(0) : "";
}

bool set_meta_value(Db &db, const char *key, const std::string &value) {
    Stmt s(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    if (!s.ok()) return false;
    s.bind_text(1, key).bind_text(2, value);
    return s.run();
}

bool open_index(Db &db, const std::string &path, IndexMode mode, bool *writable,
                std::string *error) {
    struct stat st;
    // Looked at before SQLite opens the file, so that errno can give the reason in the message.
    const bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && mode == IndexMode::Read) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        *error = path + ": not a file";
        return false;
    }
    *writable = true;
    int flags = SQLITE_OPEN_READWRITE | (mode == IndexMode::Update ? SQLITE_OPEN_CREATE : 0);
    if (!db.open(path, flags)) {
        // Only a query can do with a read-only file; an update that cannot write ends here.
        if (mode == IndexMode::Update) {
            *error = path + ": " + db.error();
            return false;
        }
        *writable = false;
        if (!db.open(path, SQLITE_OPEN_READONLY)) {
            *error = path + ": " + db.error();
            return false;
        }
    }
    // SQLite reads the file only when first asked for something, so a file of another kind is
    // noticed here and not by open.
    bool ok = true;
    const int64_t app = pragma_int(db, "PRAGMA application_id", &ok);
    const int64_t version = pragma_int(db, "PRAGMA user_version", &ok);
    const int64_t tables = pragma_int(db, "SELECT count(*) FROM sqlite_master", &ok);
    if (!ok) {
        // Not SQLite at all, or its first page is damaged.
        *error = path + ": not a dxgrep index (" + db.error() + ")";
        return false;
    }
    // A database with tables but no application id belongs to something else and is refused below,
    // never filled.
    if (app == 0 && tables == 0 && mode == IndexMode::Update) {
        // The journal mode cannot be changed to WAL inside a transaction, so this comes before
        // create.
        if (!db.exec("PRAGMA journal_mode=WAL")) {
            *error = path + ": " + db.error();
            return false;
        }
        if (!create(db, error)) return false;
    } else if (app != kApplicationId) {
        *error = path + ": not a dxgrep index";
        return false;
    } else if (version != kIndexVersion) {
        *error = path + ": an index of version " + std::to_string(version) +
                 "; this dxgrep reads version " + std::to_string(kIndexVersion) +
                 " only (build a new index: dxgrep --index NEW.db PATH...)";
        return false;
    }
    // Before an update the whole file is checked, so that nothing is
    // built on a damaged one.  A query reads only the pages it needs, and
    // SQLite reports damage on those; its answer is printed only once it
    // is complete, so a damaged index is never half read.
    if (mode == IndexMode::Update) {
        Stmt check(db, "PRAGMA quick_check");
        if (!check.ok() || check.step() != SQLITE_ROW || check.bytes(0) != "ok") {
            *error = path + ": the index is damaged (" +
                     (check.ok() ? check.bytes(0) : db.error()) +
                     "); build it again with --index into a new file";
            return false;
        }
    }
    if (*writable) {
        db.exec("PRAGMA journal_mode=WAL");
        // This setting belongs to the connection, so it is made at every open. In WAL mode a power
        // cut can then lose the last commits but does not damage the file.
        db.exec("PRAGMA synchronous=NORMAL");
    }
    return true;
}

}  // namespace dxgrep
