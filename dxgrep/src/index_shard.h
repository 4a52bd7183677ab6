// Shards: documents read for the index somewhere else (a worker of the bulk
// job, python3 -m dxfilter.bulk --index), to be written into the index
// here.  A shard is an SQLite file of its own, not an index: what
// read_document found of each file (stamp, hash, generation, or why it is
// no DX document or could not be read), and each paragraph with its number,
// place, whole checkpoint and text.  Its application_id is kShardId; the
// filter module that read it is recorded, and a shard of another module is
// refused.
//
//   dxgrep --shard SHARD FILE...                   reads FILEs into SHARD
//   dxgrep --index DB --to-read PATH...           what an update would read
//   dxgrep --index DB --shards DIR PATH...        an update taking those
//                                                 reads from the shards
//
// The update is the ordinary one (index_build.h): the same walk, the same
// order, the same writes, so that the index answers as a local build does;
// a document is taken from a shard only when its stamp there is the file's
// stamp now, and read here otherwise (also when no shard holds it).
#pragma once

#include "document_paragraphs.h"
#include "index_build.h"
#include "options.h"
#include "sqlite_db.h"

#include "host/module.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dxgrep {

inline constexpr int32_t kShardId = 0x44584753;  // "DXGS"
inline constexpr int kShardVersion = 1;

// The shards of a folder (every *.db in it), for looking documents up.
class ShardSet {
  public:
    // False with *error set when a shard cannot be read, is no shard, or
    // was read by another filter module than `module`.
    bool open(const std::string &dir, const dxhost::Module &module, std::string *error);
    // The document at `path` as a shard holds it, when one does, it was
    // read there, and the file's stamp is still the one it was read with.
    // Safe from several threads.
    std::optional<DocumentRead> take(const std::string &path);
    size_t size() const { return shards_.size(); }

  private:
    std::mutex mu_;
    std::vector<std::unique_ptr<Db>> shards_;
};

// The commands: exit status 0, or 2 on an error.
int write_shard(const Options &o, const dxhost::Module &module);
int list_to_read(const Options &o, const dxhost::Module &module);

}  // namespace dxgrep
