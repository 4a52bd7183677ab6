// XML built element by element, for the office formats: the one place that
// escapes text and attribute values and keeps the output well-formed UTF-8.
#pragma once

#include "writers/out_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dxconv {

class XmlWriter {
  public:
    // A whole part starts with the XML declaration; a fragment does not.
    enum Kind { Part, Fragment };
    explicit XmlWriter(Kind kind = Part);

    // Opens an element; attributes follow until the next content.
    XmlWriter &open(std::string_view name);
    XmlWriter &attr(std::string_view name, std::string_view value);
    XmlWriter &attr(std::string_view name, int64_t value);
    // Character data, escaped.  Bytes that are no UTF-8, and characters XML
    // cannot hold (controls other than tab, line feed and carriage return),
    // become U+FFFD.
    XmlWriter &text(std::string_view utf8);
    // Character data of code page 437 codes (0 writes nothing), escaped by
    // a table made once: a run of plain ASCII is copied as it is.
    XmlWriter &text_codes(const uint8_t *codes, size_t n);
    // Closes the innermost open element (as an empty element when nothing
    // was written into it).
    XmlWriter &close();
    // open(name), text(utf8), close().
    XmlWriter &element(std::string_view name, std::string_view utf8);
    // Another writer's finished fragment, in the current element.
    XmlWriter &fragment(const XmlWriter &other);

    // Ends an open start tag, so that content made elsewhere can follow
    // what has been written.
    XmlWriter &end_tag();

    // The document so far, every open element closed.
    std::string finish();
    size_t depth() const { return open_.size(); }

    // For a part written out as it is made: the text not yet taken, and
    // forgetting it (the open elements stay open).
    std::string_view pending() const { return out_.view(); }
    void clear_pending() { out_.clear(); }

  private:
    void end_start_tag();
    void escape(std::string_view s, bool inAttribute);

    HoldBuffer out_;
    std::vector<std::string> open_;
    bool startTagOpen_ = false;
};

// Appends the code point as UTF-8.
void append_utf8(std::string &out, char32_t cp);
// The text with every byte that is no UTF-8, and every character XML cannot
// hold, replaced by U+FFFD: what text() writes, before escaping.
std::string well_formed_utf8(std::string_view s);

}  // namespace dxconv
