// The XML writer of the office formats: escaping, structure, UTF-8.
#include "writers/xml_writer.h"

#include <gtest/gtest.h>

using dxconv::XmlWriter;

TEST(XmlWriter, ElementsAttributesAndEscapes) {
    XmlWriter x;
    x.open("a:doc").attr("xmlns:a", "urn:x").attr("n", 12);
    x.open("empty").close();
    // Attribute values and text escape differently. A parser turns a raw tab or newline in an
    // attribute into a space, so they go out as &#9; and &#10;, while a tab in text stays as it
    // is. The double quote is escaped only inside the attribute it would end.
    x.open("t").attr("v", "<\"&'>\ttab\nline").text("1 < 2 & \"3\" > 0\ttab").close();
    x.element("w", "");
    x.open("deep").open("er").text("x");  // left open: finish closes them
    EXPECT_EQ(x.finish(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<a:doc xmlns:a=\"urn:x\" n=\"12\"><empty/>"
              "<t v=\"&lt;&quot;&amp;'&gt;&#9;tab&#10;line\">1 &lt; 2 &amp; \"3\" &gt; 0\ttab</t>"
              "<w/><deep><er>x</er></deep></a:doc>");
    // finish has closed er, deep and a:doc, innermost first, so no element is left open.
    EXPECT_EQ(x.depth(), 0u);
}

TEST(XmlWriter, FragmentsNest) {
    XmlWriter inner(XmlWriter::Fragment);
    inner.open("p").text("é").close();
    XmlWriter outer(XmlWriter::Fragment);
    // A fragment goes in as markup, not as escaped text, and inserting it leaves it intact for a
    // second use.
    outer.open("body").fragment(inner).fragment(inner);
    EXPECT_EQ(outer.finish(), "<body><p>é</p><p>é</p></body>");
}

TEST(XmlWriter, OnlyWellFormedUtf8LeavesIt) {
    struct Case {
        std::string in, out;
    };
    // Bytes that form no valid sequence are replaced one by one: ED A0 80 gives three U+FFFD. EF
    // BF BE is well encoded but names a character XML forbids, so it gives one.
    const Case cases[] = {
        {"caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},                              // no UTF-8 byte
        {"a\xC3", "a\xEF\xBF\xBD"},                                // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"bell\x07", "bell\xEF\xBF\xBD"},                          // a control XML cannot hold
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},                          // U+FFFE
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(dxconv::well_formed_utf8(c.in), c.out);
        XmlWriter x(XmlWriter::Fragment);
        x.open("t").text(c.in).close();
        EXPECT_EQ(x.finish(), "<t>" + c.out + "</t>");
    }
}
