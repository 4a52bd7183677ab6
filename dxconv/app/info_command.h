// dxconv --info: what each file is and what decoding finds in it, one JSON
// object a line on standard output.
#pragma once

#include "host/module.h"

#include <string>
#include <vector>

namespace dxconv {

// A line for each file, in order (with `csv`, a header line and a row for
// each).  Returns the exit status: 0 when every file is a DX document that
// decoded, else 1.  A file that cannot be read or decoded also gets a
// "dxconv: FILE: reason" line on stderr.
int run_info(const dxhost::Module &module, const std::vector<std::string> &paths, bool csv);

}  // namespace dxconv
