// The index file: an SQLite database in WAL mode that another program may
// read.  Version 2 of its schema:
//
//   meta(key, value)        'format' = 'dxgrep index', 'version' = '2',
//                           'checkpoint_size' = '452', 'tokenizer' = the
//                           text table's, 'orphan_rows' = rows of the text
//                           table whose paragraph is gone (see below),
//                           'module' = what the filter module that took the
//                           checkpoints says of its version (VwGetInfo): a
//                           checkpoint is the state of one module's layout
//   documents(id, path, size, mtime_ns, sha256, generation, first_paragraph,
//             paragraphs)   one row per DX document: its absolute path as
//                           exact bytes (a BLOB), its size, modification
//                           time in nanoseconds and SHA-256 (32 bytes) when
//                           indexed, "3.0" or "3.1", and its paragraphs:
//                           the rows first_paragraph to first_paragraph +
//                           paragraphs - 1 of paragraphs
//   paragraphs(id, document, number, page, line, head, state)
//                           one row per paragraph: its number from 1, the
//                           page and line of --layout it starts on, and its
//                           checkpoint, the 452-byte decoding state taken at
//                           the paragraph end before it (for paragraph 1,
//                           just after the document was opened): the first
//                           8 bytes (the stream position and the record
//                           count, which change from paragraph to paragraph)
//                           in `head`, the other 444 in states.tail
//   states(id, tail)        the checkpoints' bytes 8 to 451, each distinct
//                           one once (most paragraphs share them), packed:
//                           groups of a count of zero bytes (0-255), a count
//                           of other bytes (0-255) and those bytes, until
//                           444 bytes are made (host/packed_state.h)
//   paragraph_text(text)    FTS5, contentless, rowid = paragraphs.id: the
//                           paragraph's text as dxconv --to text writes it;
//                           with every token's position (phrases, NEAR) but
//                           no table of each row's length (columnsize=0):
//                           bm25() then takes every paragraph for one
//                           length, and ranks by how often the query's
//                           terms occur and how rare they are.  (Looking up
//                           each row's length took three quarters of the
//                           time of a ranked query, and a tenth of the file.)
//
// Version 1 (with the length table) is refused like any other version: its
// rows would be ranked otherwise.
//
// A paragraph's id is never used again (AUTOINCREMENT).  The text table
// keeps no copy of the text, so the rows of a document that changed or went
// away cannot be taken out of it; they stay, unreachable from paragraphs,
// and are counted in orphan_rows.  Every query joins paragraph_text with
// paragraphs, so they are never answered.
//
// The database's application_id is kApplicationId and its user_version
// kIndexVersion; a file with other values is refused, never changed.
#pragma once

#include "sqlite_db.h"

#include <cstdint>
#include <string>

namespace dxgrep {

inline constexpr int kIndexVersion = 2;
inline constexpr int32_t kApplicationId = 0x44584749;  // "DXGI"
inline constexpr size_t kHeadBytes = 8;                // of a checkpoint, kept per paragraph

enum class IndexMode { Read, Update };

// Opens the index at `path`.  Update creates it when it does not exist
// (and refuses a file that exists but is no index); Read opens it for
// reading, and for writing as well where it can (to re-read stale
// documents).  Refuses, with *error saying why, a file that is not a
// dxgrep index and an index of another version; Update also refuses a
// damaged one (a query learns of damage from SQLite as it reads).
bool open_index(Db &db, const std::string &path, IndexMode mode, bool *writable,
                std::string *error);

// A row of meta ("" when there is none), and setting one.
std::string meta_value(Db &db, const char *key);
bool set_meta_value(Db &db, const char *key, const std::string &value);

}  // namespace dxgrep
