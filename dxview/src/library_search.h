// The library's search: a full-text index of the documents (the index file
// of dxgrep --index) answers a query over all of them, and each hit opens
// its document at that paragraph by resuming from the checkpoint the index
// stored, so that nothing before it is read whatever the document's size.
//
// The index is one given with --index, or one that the server keeps for
// its root in a cache folder (--build-index), built in the background and
// brought up to date again whenever a search meets a document that changed.
// Hits in documents outside the root are never shown; a hit whose document
// changed since it was indexed is listed as stale and refused when opened,
// never shown at a place the document no longer has.
#pragma once

#include "doc_state.h"
#include "safe_path.h"

#include "host/module.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace dxview {

struct SearchConfig {
    std::string db;      // the index file; "" with `build`: one in the cache folder
    bool build = false;  // build it for the root and keep it up to date
};

// What the index says of one paragraph, for opening it.
struct IndexPlace {
    std::string name;  // below the root
    int64_t id = 0;    // the paragraph's id in the index
    uint64_t size = 0;
    int64_t mtimeNs = 0;  // the document's stamp when it was indexed
    uint32_t layoutPage = 1, layoutLine = 1;
    BarePlace at;
};

class LibrarySearch {
  public:
    LibrarySearch(const dxhost::Module &module, const Root &root, const SearchConfig &config,
                  const ServerBounds &limits);
    ~LibrarySearch();
    LibrarySearch(const LibrarySearch &) = delete;
    LibrarySearch &operator=(const LibrarySearch &) = delete;

    // Checks the index (creating it when it is built here) and starts the
    // background build; false with *error set when the index cannot be used.
    bool start(std::string *error);
    // Where the index is ("" without one).
    std::string index_path() const;

    // The answer of /api/search: the HTTP status, and the JSON body in *json.
    int search(const std::string &query, uint32_t limit, std::string *json);
    // The search's state, a JSON object: enabled, building, documents.
    std::string state_json();

    // Paragraph `id` of the index, or with `number` (from 0) that paragraph
    // of id's document.  The HTTP status (200 when *out is filled) and *why.
    int place(int64_t id, std::optional<uint32_t> number, IndexPlace *out, std::string *why);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dxview
