// The HTTP side: the page, its assets and the JSON API, on cpp-httplib.
//
//   GET /                         the page (library and document views)
//   GET /app.js, /app.css         its script and style sheet
//   GET /api/library              the files under the root
//   GET /api/doc?doc=NAME         a document's identity and index state
//   GET /api/info?doc=NAME        its --info figures, once its index is complete
//   GET /api/range?doc=NAME&from=P&count=N     paragraphs P..P+N-1
//   GET /api/page?doc=NAME&page=K[&from=P]     the paragraphs of page K (from 0; "last")
//   GET /api/locate?doc=NAME&percent=X         the page holding X% of the document
//   GET /api/find?doc=NAME&q=WORD&from=P&dir=next|prev
//   GET /api/download?doc=NAME&format=text|layout|html|rtf|trace
//   GET /api/status               open documents and memory of their indexes
//   GET /api/search?q=QUERY[&limit=N]   the library's hits for a full-text query
//   GET /api/hit?id=ID[&from=P&count=N] a hit's document from its paragraph, at once
//
// Every answer that reads a document may say "pending" (the index has not
// reached the place within this request's bound: ask again) or "cut" (a
// bound was reached: go on from "next" or "resume").
//
// Status codes (a connection past its address's bound gets 503 before any
// route: connections.h): 400 a malformed parameter; 403 a name that is not
// below the root or leads out of it, or a Host header other than the names
// served (host_names.h); 404 no such file or route; 405 any method but GET
// (and HEAD); 415 a file that is not a DX document (or not a regular file);
// 422 a DX document that the module cannot open.
#pragma once

#include "doc_cache.h"
#include "bounds.h"
#include "safe_path.h"

#include <string>
#include <vector>

#include <httplib.h>

namespace dxview {

class LibrarySearch;

struct ServerConfig {
    std::vector<std::string> hostNames;  // served_host_names(): what Host may say
    int port = 0;                        // the bound port, for the Host check
    LibrarySearch *search = nullptr;     // the library's search (library_search.h)
};

void install_routes(httplib::Server &server, const Root &root, DocCache &cache,
                    const ServerBounds &limits, const ServerConfig &config);

}  // namespace dxview
