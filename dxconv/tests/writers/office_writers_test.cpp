// DOCX and ODT: what the two office packages share.
#include "calls.h"
#ifdef DXWRITERS_HAVE_ZIP
#include "writers/docx_writer.h"
#include "writers/odt_writer.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

#ifdef DXWRITERS_HAVE_ZIP

// The package is built in temporary files: where none can be made, the
// output is marked failed with nothing written, never a partial package.
TEST(OfficeWriters, NoTemporaryFileNoPartialPackage) {
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/dxconv-test", 1);
    for (const char *kind : {"docx", "odt"}) {
        SCOPED_TRACE(kind);
        std::ostringstream out;
        std::unique_ptr<dxhost::Writer> w;
        if (std::string(kind) == "docx")
            w = std::make_unique<dxconv::DocxWriter>(out, dxconv::Paper::Letter);
        else
            w = std::make_unique<dxconv::OdtWriter>(out, dxconv::Paper::Letter);
        w->begin(info_named("a.dx"));
        para(*w, "text");
        w->on_break(1, 0);
        w->end();
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

#endif  // DXWRITERS_HAVE_ZIP
