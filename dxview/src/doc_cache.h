// The open documents: at most ServerBounds::maxDocuments, their indexes together
// at most ServerBounds::maxIndexBytes; the least recently used one is dropped
// first (requests still reading it keep it until they finish).  One
// background thread builds the index of the document last asked for, a
// slice at a time, while its reader stays: another document asked for,
// the page's word that the reader left, or no request for it within the
// idle bound stop the pass at a paragraph (what it indexed stays).
#pragma once

#include "doc_state.h"
#include "safe_path.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace dxview {

class DocCache {
  public:
    DocCache(const dxhost::Module &module, const Root &root, const ServerBounds &limits);
    ~DocCache();

    // The open document `name`, opened now if need be; null with *status
    // and *why set when it cannot be.  A file that changed since it was
    // opened is opened afresh.
    std::shared_ptr<DocState> get(const std::string &name, int *status, std::string *why);
    // The open document `name` if it is open, else null (never opens).
    std::shared_ptr<DocState> peek(const std::string &name);
    // The reader left `name` (if it is open): its background pass stops.
    void leave(const std::string &name);

    // The --info figures of a document once its index was complete, kept
    // after the document itself is dropped (for the library).
    // `warning`: what is damaged ("" for nothing), as the summary says it.
    void remember_info(const std::string &name, const FileStamp &stamp, const std::string &json,
                       const std::string &warning);
    std::string info_for(const std::string &name, const FileStamp &stamp,
                         std::string *warning = nullptr);

    size_t open_documents();
    size_t index_bytes();
    // Each open document's index: how far it is and whether the background
    // pass works on it (for /api/status); a JSON array.
    std::string indexes_json();

  private:
    void evict(const std::string &keep);
    void index_loop();
    std::shared_ptr<DocState> next_to_index();

    const dxhost::Module &module_;
    const Root &root_;
    ServerBounds limits_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::map<std::string, std::shared_ptr<DocState>> docs_;
    // The document last asked for (compared, never followed): the one the
    // background pass works on.
    std::atomic<const DocState *> latest_{nullptr};
    std::atomic<const DocState *> indexing_{nullptr};  // what the pass works on now
    static constexpr size_t kMaxInfos = 10000;
    struct Known {
        FileStamp stamp;
        std::string json, warning;
    };
    std::map<std::string, Known> infos_;
    bool stop_ = false;
    std::thread indexer_;
};

}  // namespace dxview
