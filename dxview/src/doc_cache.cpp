/*
 * Keeps opened documents by name and carries the index of the one last asked for forward on a
 * background thread. get() reuses or opens a document, makes it the latest and wakes that thread;
 * index_loop() extends it slice by slice and, once extend() returns true, stores its figures for
 * info_for(), where they outlast the document's own entry. One mutex guards the maps and is
 * released while files are opened and slices indexed. Entries are shared pointers, so a dropped
 * document lives on while a request or the thread still holds it.
 */
#include "doc_cache.h"

#include "host/identify.h"
#include "host/json.h"

#include <unistd.h>

namespace dxview {

namespace {

constexpr uint64_t kIndexSlice = 4 * 1024 * 1024;  // bytes of document per turn

// "/a/b.dx" gives "/a"; "/b.dx" and a path without a slash both give "/".
std::string dir_of(const std::string &real) {
    auto slash = real.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : real.substr(0, slash);
}

}  // namespace

// The thread starts inside the initializer list and may use the mutex, the map and the flags at
// once, so indexer_ must be declared after every member that index_loop() touches.
DocCache::DocCache(const dxhost::Module &module, const Root &root, const ServerBounds &limits)
    : module_(module), root_(root), limits_(limits), indexer_([this] { index_loop(); }) {}

DocCache::~DocCache() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Set under the mutex, so the loop cannot test the flag, miss the notify and then sleep
        // for good. The join waits out a slice under way.
        stop_ = true;
    }
    wake_.notify_all();
    indexer_.join();
}

std::shared_ptr<DocState> DocCache::peek(const std::string &name) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = docs_.find(name);
    return it == docs_.end() ? nullptr : it->second;
}

std::shared_ptr<DocState> DocCache::get(const std::string &name, int *status, std::string *why) {
    PathStatus ps;
    dxhost::UniqueFd file = root_.open_file(name, &ps, why);
    const int fd = file.get();
    if (!file) {
        *status = http_status(ps);
        return nullptr;
    }
    // Taken from the open descriptor, not the name, so it describes the very file that would be
    // indexed even if the name is replaced meanwhile.
    const FileStamp stamp = stamp_of(fd);
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = docs_.find(name);
        // A file whose stamp has changed falls through and is opened anew, replacing its old entry
        // below.
        if (it != docs_.end() && it->second->stamp() == stamp) {
            it->second->touch();
            latest_ = it->second.get();
            if (!it->second->complete()) wake_.notify_all();
            return it->second;
        }
    }
    // Only DX documents open, by the same test as dxconv --identify.
    uint8_t head[dxhost::kIdentifyBytes];
    ssize_t got = pread(fd, head, sizeof head, 0);
    const dxhost::Identity id = dxhost::identify(head, got > 0 ? static_cast<size_t>(got) : 0);
    if (!id.dx) {
        *status = 415;
        *why = "not a DX document: " + id.reason;
        return nullptr;
    }
    const std::string real = root_.inside(name);
    auto doc = std::make_shared<DocState>(module_, std::move(file), name,
                                          dir_of(real.empty() ? root_.real() : real), limits_);
    if (!doc->open()) {
        *status = 422;
        *why = doc->error();
        return nullptr;
    }
    if (id.damaged)
        doc->note_warning("damaged: " + id.reason + "; the text from there on may be wrong");
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The lock was free during the open, so two requests may both have opened this name; the
        // later one takes the entry and the earlier stays with its holder.
        docs_[name] = doc;
        latest_ = doc.get();
        evict(name);
    }
    wake_.notify_all();
    return doc;
}

// The caller holds mu_. With maxDocuments at 32, a 33rd document pushes out the one with the
// smallest last_use(), but not keep: if only that is left, the loop ends even above the byte
// bound.
void DocCache::evict(const std::string &keep) {
    for (;;) {
        size_t bytes = 0;
        for (auto &d : docs_) bytes += d.second->index_bytes();
        if (docs_.size() <= limits_.maxDocuments && bytes <= limits_.maxIndexBytes) return;
        auto oldest = docs_.end();
        for (auto it = docs_.begin(); it != docs_.end(); ++it)
            if (it->first != keep &&
                (oldest == docs_.end() || it->second->last_use() < oldest->second->last_use()))
                oldest = it;
        if (oldest == docs_.end()) return;
        docs_.erase(oldest);
    }
}

void DocCache::remember_info(const std::string &name, const FileStamp &stamp,
                             const std::string &json, const std::string &warning) {
    std::lock_guard<std::mutex> lock(mu_);
    // Replacing the figures of a known name adds no entry, so only a new name empties a full map.
    if (infos_.size() >= kMaxInfos && !infos_.count(name)) infos_.clear();
    infos_[name] = {stamp, json, warning};
}

std::string DocCache::info_for(const std::string &name, const FileStamp &stamp,
                               std::string *warning) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = infos_.find(name);
    if (it == infos_.end() || !(it->second.stamp == stamp)) return "";
    if (warning) *warning = it->second.warning;
    return it->second.json;
}

size_t DocCache::open_documents() {
    std::lock_guard<std::mutex> lock(mu_);
    return docs_.size();
}

size_t DocCache::index_bytes() {
    std::lock_guard<std::mutex> lock(mu_);
    size_t bytes = 0;
    for (auto &d : docs_) bytes += d.second->index_bytes();
    return bytes;
}

void DocCache::leave(const std::string &name) {
    if (std::shared_ptr<DocState> doc = peek(name)) doc->leave();
}

std::string DocCache::indexes_json() {
    std::lock_guard<std::mutex> lock(mu_);
    dxhost::Json j;
    j.open_array();
    for (auto &d : docs_) {
        const DocState::Summary s = d.second->summary();
        j.open()
            .path_field("name", d.first)
            .field("position", s.position)
            .field("complete", s.complete)
            .field("indexing", indexing_.load() == d.second.get())
            .close();
    }
    j.close_array();
    return j.text();
}

// The document last asked for, while its index is wanted in the background.
std::shared_ptr<DocState> DocCache::next_to_index() {
    // latest_ is only compared, never followed: once its document has been evicted, it simply
    // matches no entry.
    for (auto &d : docs_)
        if (d.second.get() == latest_.load())
            return !d.second->complete() && d.second->read_lately() ? d.second : nullptr;
    return nullptr;
}

void DocCache::index_loop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
        std::shared_ptr<DocState> doc = next_to_index();
        if (!doc) {
            // Needs no predicate, since every wake-up goes back to test stop_ and choose a
            // document again.
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        const DocState *self = doc.get();
        indexing_ = self;
        // The reader moved on: another document was asked for, the page
        // said it left, or nobody asked for a while.
        auto left = [this, self] { return latest_.load() != self || !self->read_lately(); };
        if (doc->extend(
                kIndexSlice, [](const DocState::Summary &) { return false; }, true, left)) {
            const DocState::Summary s = doc->summary();
            remember_info(doc->name(), doc->stamp(), s.statsJson, s.warning);
        }
        indexing_ = nullptr;
        const bool wanted = doc->wanted();
        // Let go before locking: after an eviction this may be the last owner, and destroying the
        // document should not hold up requests.
        doc.reset();
        lock.lock();
        // The slice may have enlarged the index, while get() checks the bounds only when it adds a
        // document.
        evict("");
        // A request has the cursor: let it read before the pass goes on.
        if (wanted) wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

}  // namespace dxview
