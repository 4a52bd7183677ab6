// The library's search in a build without the index (dxgrep's libraries,
// SQLite, PCRE2 and OpenSSL, were not found): every answer says so.
#include "library_search.h"

#include "host/json.h"

namespace dxview {

namespace {
constexpr const char kAbsent[] =
    "this dxview was built without the library's search (it needs dxgrep: libsqlite3-dev, "
    "libpcre2-dev and libssl-dev)";
}  // namespace

struct LibrarySearch::Impl {
    SearchConfig config;
};

LibrarySearch::LibrarySearch(const dxhost::Module &, const Root &, const SearchConfig &config,
                             const ServerBounds &)
    : impl_(std::make_unique<Impl>(Impl{config})) {}

LibrarySearch::~LibrarySearch() = default;

bool LibrarySearch::start(std::string *error) {
    if (impl_->config.db.empty() && !impl_->config.build) return true;
    *error = kAbsent;
    return false;
}

std::string LibrarySearch::index_path() const { return ""; }

std::string LibrarySearch::state_json() {
    return "{\"enabled\":false,\"building\":false,\"error\":\"\",\"documents\":0}";
}

int LibrarySearch::search(const std::string &, uint32_t, std::string *json) {
    dxhost::Json j;
    j.open().field("error", kAbsent).field("status", 501).close();
    *json = j.text();
    return 501;
}

int LibrarySearch::place(int64_t, std::optional<uint32_t>, IndexPlace *, std::string *why) {
    *why = kAbsent;
    return 501;
}

}  // namespace dxview
