// Reading the index: what its rows say of documents and paragraphs, for
// every program that answers from it (dxgrep --in, dxview's search).  The
// SQL of the schema (index_schema.h) stays here and in the build; readers
// use these functions, not the tables.
#pragma once

#include "document_paragraphs.h"
#include "sqlite_db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dxgrep {

// A paragraph of an indexed document, as the index holds it.
struct IndexedHit {
    int64_t paragraph = 0;  // its id in the index (stable while the document is unchanged)
    int64_t document = 0;
    std::string path;  // absolute, exact bytes
    uint64_t size = 0;
    int64_t mtimeNs = 0;  // the document's stamp when it was indexed
    uint64_t number = 0;  // from 1
    uint32_t page = 1, line = 1;
    Checkpoint checkpoint{};  // the module's state at the paragraph end before it
    double score = 0;         // BM25 (lower is better); 0 when not from a query
};

// The paragraphs an FTS5 query finds, best first, at most `limit` (-1: all).
// False with *error set; *usage when the query itself is wrong (the message
// quotes SQLite's, which says where).
bool find_hits(Db &db, const std::string &query, int64_t limit, std::vector<IndexedHit> *hits,
               std::string *error, bool *usage);

// Paragraph `id` of the index; false with *error set when there is none
// (a document indexed again since gets new ids) or its row is damaged.
bool hit_by_id(Db &db, int64_t id, IndexedHit *hit, std::string *error);

// Paragraph `number` (from 1) of the document that paragraph `id` belongs
// to; false with *error set when the document has no such paragraph.
bool paragraph_of(Db &db, int64_t id, uint64_t number, IndexedHit *hit, std::string *error);

// Every indexed document's path and stamp, to see which changed.
struct IndexedStamp {
    std::string path;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
};
std::vector<IndexedStamp> indexed_stamps(Db &db);

// The documents of the index.
int64_t indexed_documents(Db &db);

}  // namespace dxgrep
