// The files under the root, each with what the server knows of it: DX or
// not (the identification rule of dxconv --identify), generation, size,
// time, and the --info figures of documents whose index is complete.
// Nothing is left out: a file that is no DX document, a damaged one, one
// that cannot be read or a link that leads out of the root is listed with
// its reason.
#pragma once

#include "doc_cache.h"
#include "bounds.h"
#include "safe_path.h"

#include <string>

namespace dxview {

// The library as a JSON object: {"root":..., "files":[...], "truncated":bool}.
std::string library_json(const Root &root, DocCache &cache, const ServerBounds &limits);

}  // namespace dxview
