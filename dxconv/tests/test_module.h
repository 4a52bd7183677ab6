// The filter module the host-layer tests drive: loaded once from
// $DXCONV_TEST_MODULE (CTest sets it to the one built).
#pragma once

#include "host/module.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dxtest {

inline const dxhost::Module &module() {
    static dxhost::Module m;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (const char *path = std::getenv("DXCONV_TEST_MODULE")) m.load(path);
    }
    return m;
}

}  // namespace dxtest

// Skips the test when the module could not be loaded, saying why.
#define REQUIRE_MODULE()                                                 \
    do {                                                                 \
        if (!dxtest::module().loaded())                                  \
            GTEST_SKIP() << "set DXCONV_TEST_MODULE to libdxfilter.so (" \
                         << dxtest::module().error() << ")";             \
    } while (0)
