// The page and its script and style sheet, built into the program.
#pragma once

#include <cstddef>
#include <string>

namespace dxview {

struct Asset {
    const char *path;  // as requested, e.g. "/app.js"
    const char *type;  // Content-Type
    const unsigned char *data;
    size_t size;
};

// Null when no asset has that path.
const Asset *find_asset(const std::string &path);

}  // namespace dxview
