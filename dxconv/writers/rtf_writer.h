// An RTF document with the page's layout: indents, tab stops, alignment and
// line spacing per paragraph, type size from the pitch, attributes, and
// Unicode for everything outside ASCII.
#ifndef DXCONV_WRITERS_RTF_WRITER_H
#define DXCONV_WRITERS_RTF_WRITER_H

#include "writers/format_state.h"

#include <ostream>

namespace dxconv {

class RtfWriter : public FormattingWriter {
public:
    explicit RtfWriter(std::ostream &out) : out_(out) {}

    void begin(const dxhost::DocumentInfo &info) override;
    void end() override;
    void onChar(int32_t ch) override;
    void onSpecial(int32_t code, int32_t one) override;
    void onBreak(int32_t kind, int32_t zero) override;

protected:
    void paraChanged() override { paraDirty_ = true; }

private:
    void control(const char *word);
    void control(const char *word, int32_t value);
    void text(const std::string &s);
    void beforeContent();

    std::ostream &out_;
    bool delimit_ = false;   // a control word wants a space before text
    bool paraDirty_ = true;  // the paragraph properties need writing
    bool paraOpen_ = false;  // something written since the last \par
    CharFormat written_;     // the character properties in force in the file
};

} // namespace dxconv

#endif
