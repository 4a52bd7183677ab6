// dxconv --info: what each file is and what decoding finds in it, one JSON
// object a line on standard output.
#pragma once

#include "host/module.h"

#include <string>
#include <vector>

namespace dxconv {

// The line for one file, without its line end:
// (a path that is not valid UTF-8 has its exact bytes beside it, "pathBytes",
// base64):
//   {"path":...,"size":N,"dx":true,"generation":"3.1","formatName":"DEC DX 3.1",
//    "stats":{...}}                                        a DX document
//   {"path":...,"size":N,"dx":false,"reason":"..."}       not one, or unreadable
//   {"path":...,"size":N,"dx":true,...,"error":"..."}     a DX document that failed
// `ok` is set false when the file is not a DX document or cannot be read or
// decoded; *error says why in the last two cases.
std::string info_line(const dxhost::Module &module, const std::string &path, bool *ok,
                      std::string *error);

// A line for each file, in order.  Returns the exit status: 0 when every
// file is a DX document that decoded, else 1.  A file that cannot be read
// or decoded also gets a "dxconv: FILE: reason" line on stderr.
int run_info(const dxhost::Module &module, const std::vector<std::string> &paths);

}  // namespace dxconv
