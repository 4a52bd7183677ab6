/*
 * Lists the files below the root as JSON. It walks the folders, keeps a bounded set of names and
 * judges each file by its first bytes; what the cache knows of the whole document, from an open
 * index or from remembered figures, then refines that verdict. A file that cannot be opened or
 * read still gets its entry, with a status and a reason.
 */
#include "library.h"

#include "host/identify.h"
#include "host/json.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dxview {

using dxhost::Json;

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string name;
    uint64_t size = 0;
    int64_t mtime = 0;
    std::string status;  // dx, damaged, not-dx, refused, unreadable
    dxhost::Identity id;
    std::string reason;
    FileStamp stamp;
};

Entry examine(const Root &root, const std::string &name) {
    Entry e;
    e.name = name;
    PathStatus ps;
    std::string why;
    const dxhost::UniqueFd file = root.open_file(name, &ps, &why);
    const int fd = file.get();
    if (!file) {
        e.status = ps == PathStatus::Refused   ? "refused"
                   : ps == PathStatus::NotFile ? "not-dx"
                                               : "unreadable";
        e.reason = why;
        return e;
    }
    // Taken from the open descriptor, so it describes the very file whose bytes are read below;
    // library_json() looks up remembered figures with it.
    e.stamp = stamp_of(fd);
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        e.size = static_cast<uint64_t>(st.st_size);
        e.mtime = st.st_mtim.tv_sec;
    }
    uint8_t head[dxhost::kIdentifyBytes];
    ssize_t got = pread(fd, head, sizeof head, 0);
    if (got < 0) {
        e.status = "unreadable";
        e.reason = "read error";
        return e;
    }
    // A short read is no error: an empty file is passed on with length 0.
    e.id = dxhost::identify(head, static_cast<size_t>(got));
    if (!e.id.dx) {
        e.status = "not-dx";
        e.reason = e.id.reason;
        return e;
    }
    e.status = e.id.verdict();  // "dx" or "damaged", by the same rule as every host
    e.reason = e.id.reason;
    return e;
}

}  // namespace

std::string library_json(const Root &root, DocCache &cache, const ServerBounds &limits) {
    // The first maxLibraryEntries names in name order, whatever order the
    // folders give them in: a heap with the greatest kept name on top.
    std::vector<std::string> names;
    bool truncated = false;
    std::error_code ec;
    fs::recursive_directory_iterator it(root.real(), fs::directory_options::skip_permission_denied,
                                        ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Entries directly in the root have depth 0, so with a limit of 2 a folder at depth 2 is
        // not entered.
        if (it.depth() >= limits.maxLibraryDepth) it.disable_recursion_pending();
        std::error_code sec;
        // Links are not followed here: a link to a folder is listed as a name, and examine()
        // settles its status.
        const fs::file_status st = it->symlink_status(sec);
        if (sec || fs::is_directory(st)) continue;
        std::string name = it->path().lexically_relative(root.real()).generic_string();
        if (names.size() >= limits.maxLibraryEntries) {
            truncated = true;
            // With a limit of 2 and "a" and "c" kept, "b" replaces "c" and "d" is passed over. The
            // test for empty covers a limit of 0, where there is no front to compare.
            if (names.empty() || !(name < names.front())) continue;
            // Moves the greatest name to the back, where the new one overwrites it; push_heap
            // below then restores the heap.
            std::pop_heap(names.begin(), names.end());
            names.back() = std::move(name);
        } else {
            names.push_back(std::move(name));
        }
        std::push_heap(names.begin(), names.end());
    }

    std::sort_heap(names.begin(), names.end());
    Json j;
    j.open().field("root", root.real()).key("files").open_array();
    for (const std::string &name : names) {
        Entry e = examine(root, name);
        j.open()
            .path_field("name", e.name)
            .field("size", e.size)
            .field("mtime", static_cast<uint64_t>(e.mtime));
        std::string status = e.status;
        std::string reason = e.reason;
        // What is known of the whole document (an index that has read it,
        // now or before) says more than its first bytes.
        std::shared_ptr<DocState> doc = cache.peek(name);
        DocState::Summary s;
        std::string info, damage;
        if (doc) {
            s = doc->summary();
            info = s.statsJson;
            damage = s.warning;
        }
        // Also reached when the document is open but its index is not complete, since statsJson is
        // empty until then.
        if (info.empty() && (e.status == "dx" || e.status == "damaged"))
            info = cache.info_for(name, e.stamp, &damage);
        // Damage turns "dx" into "damaged", but a file now refused or unreadable keeps its own
        // status and reason.
        if (!damage.empty() && (status == "dx" || status == "damaged")) {
            status = "damaged";
            reason = damage;
        }
        j.field("status", status).field("reason", reason);
        j.field("generation", e.id.generation).field("format", e.id.formatName);
        j.key("index");
        if (doc) {
            j.open()
                .field("paragraphs", s.paragraphs)
                .field("pages", s.pages)
                .field("complete", s.complete)
                .close();
        } else {
            j.null();
        }
        j.key("info");
        if (!info.empty())
            j.raw(info);
        else
            j.null();
        j.close();
    }
    j.close_array().field("truncated", truncated).close();
    return j.text();
}

}  // namespace dxview
