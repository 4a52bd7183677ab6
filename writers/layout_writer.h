// Text laid out on the page in fixed columns (page_layout.h): each line the
// composer finishes is written at once, a space for each empty column,
// blank lines for wider line spacing, a form feed at a page break.
#pragma once

#include "writers/out_buffer.h"
#include "writers/page_layout.h"

#include <ostream>

namespace dxconv {

class LayoutWriter : private LineSink, public LineComposer {
  public:
    explicit LayoutWriter(std::ostream &out)
        : LineComposer(static_cast<LineSink &>(*this)), out_(out) {}

    void on_break(int32_t kind, int32_t flags) override;
    void end() override;

  private:
    void line(const ComposedLine &line) override;
    void page_break() override;

    OutBuffer out_;
};

}  // namespace dxconv
