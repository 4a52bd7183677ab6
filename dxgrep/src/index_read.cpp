#include "index_read.h"

#include "index_schema.h"

#include "host/packed_state.h"

#include <cstdlib>
#include <cstring>

namespace dxgrep {

namespace {

// The columns every hit is read with, in this order.
constexpr const char kHitColumns[] =
    "p.id, d.id, d.path, d.size, d.mtime_ns, p.number, p.page, p.line, p.head, st.tail";

// A row of kHitColumns into *h; false when its checkpoint does not make
// 452 bytes.
bool read_hit(const Stmt &s, IndexedHit *h, std::string *error) {
    h->paragraph = s.int64(0);
    h->document = s.int64(1);
    h->path = s.bytes(2);
    h->size = static_cast<uint64_t>(s.int64(3));
    h->mtimeNs = s.int64(4);
    h->number = static_cast<uint64_t>(s.int64(5));
    h->page = static_cast<uint32_t>(s.int64(6));
    h->line = static_cast<uint32_t>(s.int64(7));
    const std::string head = s.bytes(8), tail = s.bytes(9);
    const std::vector<uint8_t> packed(tail.begin(), tail.end());
    if (head.size() != kHeadBytes ||
        !dxhost::unpack_state(packed, h->checkpoint.data() + kHeadBytes,
                              h->checkpoint.size() - kHeadBytes)) {
        *error = "the checkpoint of paragraph " + std::to_string(h->paragraph) +
                 " does not make 452 bytes: the index is damaged; build it again with --index";
        return false;
    }
    std::memcpy(h->checkpoint.data(), head.data(), head.size());
    return true;
}

bool damaged(const Db &db) {
    const int code = db.error_code() & 0xFF;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

}  // namespace

bool find_hits(Db &db, const std::string &query, int64_t limit, std::vector<IndexedHit> *hits,
               std::string *error, bool *usage) {
    hits->clear();
    // The best rows of the text table first, then their paragraphs: the
    // join is made for the rows kept only.  Orphaned rows (no paragraph)
    // may be among the best, so the inner limit leaves room for all of them.
    // bm25() ordered by SQLite itself, not FTS5's "ORDER BY rank": with a
    // limit SQLite keeps only the best rows as it goes, where FTS5 sorts
    // every row that matches (a third of the time for a common word).
    const std::string sql =
        std::string("SELECT ") + kHitColumns +
        ", t.score"
        " FROM (SELECT rowid, bm25(paragraph_text) AS score FROM paragraph_text"
        "       WHERE paragraph_text MATCH ?1 ORDER BY score LIMIT ?3) t"
        " JOIN paragraphs p ON p.id = t.rowid"
        " JOIN documents d ON d.id = p.document JOIN states st ON st.id = p.state"
        " ORDER BY t.score, p.id LIMIT ?2";
    Stmt s(db, sql.c_str());
    if (!s.ok()) {
        *error = db.error();
        return false;
    }
    const int64_t orphans = std::atoll(meta_value(db, "orphan_rows").c_str());
    s.bind_text(1, query).bind(2, limit).bind(3, limit < 0 ? -1 : limit + orphans);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        IndexedHit h;
        if (!read_hit(s, &h, error)) {
            hits->clear();
            return false;
        }
        h.score = s.real(10);
        hits->push_back(std::move(h));
    }
    if (rc != SQLITE_DONE) {
        const std::string msg = db.error();
        if (damaged(db)) {
            *error =
                "the index is damaged (" + msg + "); build it again with --index into a new file";
        } else if ((db.error_code() & 0xFF) == SQLITE_ERROR) {
            // What FTS5 says of a query it cannot parse ("fts5: syntax
            // error near ...", "unterminated string", "no such column").
            *error = "the query '" + query + "' is invalid: " + msg;
            *usage = true;
        } else {
            *error = msg;
        }
        hits->clear();
        return false;
    }
    return true;
}

bool hit_by_id(Db &db, int64_t id, IndexedHit *hit, std::string *error) {
    const std::string sql = std::string("SELECT ") + kHitColumns +
                            " FROM paragraphs p JOIN documents d ON d.id = p.document"
                            " JOIN states st ON st.id = p.state WHERE p.id = ?1";
    Stmt s(db, sql.c_str());
    if (!s.ok()) {
        *error = db.error();
        return false;
    }
    s.bind(1, id);
    const int rc = s.step();
    if (rc == SQLITE_ROW) return read_hit(s, hit, error);
    if (rc == SQLITE_DONE)
        *error = "no paragraph " + std::to_string(id) +
                 " in the index (its document was indexed again since)";
    else
        *error = damaged(db) ? "the index is damaged (" + db.error() + ")" : db.error();
    return false;
}

bool paragraph_of(Db &db, int64_t id, uint64_t number, IndexedHit *hit, std::string *error) {
    // A document's paragraphs are the rows first_paragraph on, in order.
    Stmt s(db,
           "SELECT d.first_paragraph, d.paragraphs FROM paragraphs p"
           " JOIN documents d ON d.id = p.document WHERE p.id = ?1");
    if (!s.ok()) {
        *error = db.error();
        return false;
    }
    s.bind(1, id);
    if (s.step() != SQLITE_ROW) {
        *error = "no paragraph " + std::to_string(id) +
                 " in the index (its document was indexed again since)";
        return false;
    }
    const int64_t first = s.int64(0), count = s.int64(1);
    if (number < 1 || number > static_cast<uint64_t>(count)) {
        *error = "the document has " + std::to_string(count) + " paragraphs, not " +
                 std::to_string(number);
        return false;
    }
    return hit_by_id(db, first + static_cast<int64_t>(number) - 1, hit, error);
}

std::vector<IndexedStamp> indexed_stamps(Db &db) {
    std::vector<IndexedStamp> out;
    Stmt s(db, "SELECT path, size, mtime_ns FROM documents");
    while (s.ok() && s.step() == SQLITE_ROW)
        out.push_back({s.bytes(0), static_cast<uint64_t>(s.int64(1)), s.int64(2)});
    return out;
}

int64_t indexed_documents(Db &db) {
    Stmt s(db, "SELECT count(*) FROM documents");
    return s.ok() && s.step() == SQLITE_ROW ? s.int64(0) : 0;
}

}  // namespace dxgrep
