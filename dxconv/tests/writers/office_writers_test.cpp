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

// The DOCX or the ODT writer, on Letter paper.
static std::unique_ptr<dxhost::Writer> office_writer(const std::string &kind, std::ostream &out) {
    if (kind == "docx") return std::make_unique<dxconv::DocxWriter>(out, dxconv::Paper::Letter);
    return std::make_unique<dxconv::OdtWriter>(out, dxconv::Paper::Letter);
}

// The package is built in temporary files: where none can be made, the
// output is marked failed with nothing written, never a partial package.
TEST(OfficeWriters, NoTemporaryFileNoPartialPackage) {
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/dxconv-test", 1);
    for (const char *kind : {"docx", "odt"}) {
        SCOPED_TRACE(kind);
        std::ostringstream out;
        std::unique_ptr<dxhost::Writer> w = office_writer(kind, out);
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

// A paragraph that ends at an indent tab's line, that line beginning after
// two page breaks: the package is written (the search for where the line
// begins once never ended there).
TEST(OfficeWriters, AnIndentTabAfterPageBreaksOnALaterLine) {
    for (const char *kind : {"docx", "odt"}) {
        SCOPED_TRACE(kind);
        std::ostringstream out;
        std::unique_ptr<dxhost::Writer> w = office_writer(kind, out);
        w->begin(info_named("a.dx"));
        ruler(*w, {{1, SO_MARGIN_LEFT + 10 * DX_TWIPS_PER_COLUMN}});
        w->on_indents(SO_MARGIN_LEFT, right_for(20), SO_MARGIN_LEFT);
        text(*w, "one two three four five");
        w->on_special(4, 1);
        w->on_special(4, 1);
        w->on_special(1, 1);
        const int32_t stop = SO_MARGIN_LEFT + 10 * DX_TWIPS_PER_COLUMN;
        w->on_indents(stop, right_for(20), stop);
        text(*w, "six seven eight nine");
        w->on_break(1, 0);
        w->on_break(2, 0);
        w->end();
        EXPECT_FALSE(out.fail());
        EXPECT_EQ(out.str().substr(0, 2), "PK");
    }
}

#endif  // DXWRITERS_HAVE_ZIP
