// dxgrep --index DB PATH...: builds the index, or brings it up to date.
//
// Each DX document below the PATHs is looked at by its size and
// modification time; one whose stamp changed is hashed, and read again
// only when its content did.  Documents below the PATHs that are gone (or
// no longer DX documents) are removed.  Documents are read on several
// threads and written in batches, one transaction each, into the WAL-mode
// database: a build that is interrupted leaves every document as it was
// before or as it is now, never half of one, and the next run goes on.
#pragma once

#include "document_paragraphs.h"
#include "index_schema.h"
#include "options.h"

#include "host/module.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dxgrep {

struct IndexFigures {
    uint64_t added = 0, changed = 0, unchanged = 0, touched = 0, removed = 0;
    uint64_t paragraphs = 0;  // written in this run
    bool failed = false;      // a file could not be read
};

// Where the documents an update reads come from when not from the files
// themselves (index_shard.h): nullopt reads the file.
using DocumentSource = std::function<std::optional<DocumentRead>(const std::string &path)>;

// Whether the file at `path` still has the size and modification time the
// index holds for it (then it is not read again).
bool stamp_unchanged(const std::string &path, uint64_t size, int64_t mtimeNs);

// Brings the documents named in `paths` (absolute; files, not folders) up
// to date in the open index `db`, and removes those of its documents that
// lie below one of `roots` and are not among `paths`.  `reread` reads
// every one of `paths` again, whatever its stamp and hash say.  Messages
// about files go to *messages.
bool update_index(Db &db, const dxhost::Module &module, const std::vector<std::string> &paths,
                  const std::vector<std::string> &roots, unsigned threads, bool verbose,
                  bool reread, IndexFigures *figures, std::string *messages, std::string *error,
                  const DocumentSource *source = nullptr);

// How index_paths runs: `name` names the index in messages.
struct IndexRun {
    std::string name;
    bool followLinks = false;
    unsigned threads = 0;  // 0: one per core
    bool verbose = false;
    const DocumentSource *source = nullptr;  // see update_index
};

// The files below `paths` and what index_paths does with them: the DX
// candidates in `files` (sorted), the roots below which documents not found
// are removed in `roots`, and whether every document is read again (the
// index is another module's).  Messages about folders that cannot be read
// go to *messages (then `roots` is empty and *problems set).
struct IndexPlan {
    std::vector<std::string> files, roots;
    bool reread = false;
    bool problems = false;
};
IndexPlan plan_index(Db *db, const dxhost::Module &module, const std::vector<std::string> &paths,
                     const IndexRun &run, std::string *messages);

// Walks `paths` (files and folders) and brings the index `db` up to date
// with the DX documents found, as dxgrep --index does: an index of another
// filter module is read again whole, and the module is recorded.  Messages
// about files and folders go to *messages; figures->failed is set when a
// file or a folder could not be read (then nothing below an unread folder
// is removed).  False with *error set when the index could not be written.
bool index_paths(Db &db, const dxhost::Module &module, const std::vector<std::string> &paths,
                 const IndexRun &run, IndexFigures *figures, std::string *messages,
                 std::string *error);

// The command: exit status 0, or 2 on an error.
int build_index(const Options &o, const dxhost::Module &module);

// `path` made absolute against the current folder, without "." parts and
// trailing slashes (links are not resolved: the name stays the user's).
std::string absolute_path(const std::string &path);

}  // namespace dxgrep
