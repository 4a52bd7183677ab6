// dxgrep --in DB QUERY: the paragraphs the index finds for an FTS5 query
// (words, "phrases", prefix*, NEAR(...), AND, OR, NOT), best first by BM25,
// each read again from its checkpoint and printed in the shapes of a plain
// search, the query's words marked.
//
// A document whose size or modification time is not what the index holds
// has changed since it was indexed: it is reported, read again into the
// index (when the index can be written), and the query is answered again,
// so that no hit is shown at a place the document no longer has.
#pragma once

#include "options.h"

#include "host/module.h"

#include <string>
#include <vector>

namespace dxgrep {

// The query's words as patterns for marking them in a paragraph's text:
// each word and prefix, and each phrase as its words with anything that is
// no letter or digit between them; words after NOT are left out.
std::vector<PatternSource> query_patterns(const std::string &query);

int query_index(const Options &o, const dxhost::Module &module);

}  // namespace dxgrep
