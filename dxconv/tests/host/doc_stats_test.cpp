// Document statistics: counted from call sequences fed directly, and from
// the real module, where rulers are read again at every read call.
#include "calls.h"
#include "dxdoc.h"
#include "host/doc_stats.h"
#include "host/document.h"
#include "host/json.h"
#include "host/module.h"
#include "test_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using dxhost::DocStats;
using dxhost::StatsWriter;
using dxtest::dx30;
using dxtest::dx31;
using dxtest::TempDir;

namespace {

using dxtest::module;

// The cases fill these by position, so a change in the order of the fields changes what each
// number means.
struct Figures {
    uint64_t paragraphs, words, characters, pageBreaks, rulers;
};

void expect_figures(const DocStats &s, const Figures &f, const std::string &what) {
    EXPECT_EQ(s.paragraphs, f.paragraphs) << what;
    EXPECT_EQ(s.words, f.words) << what;
    EXPECT_EQ(s.characters, f.characters) << what;
    EXPECT_EQ(s.pageBreaks, f.pageBreaks) << what;
    EXPECT_EQ(s.rulers, f.rulers) << what;
}

struct CallCase {
    const char *what;
    // The calls of one document without its begin() and final break, which the loop adds.
    std::function<void(dxhost::Writer &)> calls;
    Figures want;
};

TEST(DocStats, CountsFromCalls) {
    using namespace dxtest;
    const CallCase cases[] = {
        {"nothing", [](dxhost::Writer &) {}, {0, 0, 0, 0, 0}},
        {"one paragraph with its end",
         [](dxhost::Writer &w) { para(w, "two words"); },
         {1, 2, 9, 0, 0}},
        {"a last paragraph without an end",
         [](dxhost::Writer &w) {
             // The final break closes the open "b c": two paragraphs, three words, and 1 + 3
             // characters.
             para(w, "a");
             text(w, "b c");
         },
         {2, 3, 4, 0, 0}},
        {"empty paragraphs count, spaces alone make no word",
         [](dxhost::Writer &w) {
             // An empty paragraph adds a paragraph and no characters. The three spaces are three
             // characters but no word.
             para(w, "");
             para(w, "   ");
         },
         {2, 0, 3, 0, 0}},
        {"tab, no-break space and soft word end split words; page break is no character",
         [](dxhost::Writer &w) {
             // All four specials split, which makes five words. The characters are the five
             // letters and two of the specials, 7 in all, and the page break has its own count.
             text(w, "a");
             w.on_special(1, 1);
             text(w, "b");
             w.on_special(6, 1);
             text(w, "c");
             w.on_special(3, 1);
             text(w, "d");
             w.on_special(4, 1);
             text(w, "e");
         },
         {1, 5, 7, 1, 0}},
        {"attributes and layout inside a word do not split it",
         [](dxhost::Writer &w) {
             // The letters join to "abcdef", one word of 6. The final break right after a
             // paragraph end adds no empty paragraph.
             text(w, "ab");
             w.on_attr(2, 1);
             w.on_pitch(20);
             text(w, "cd");
             w.on_attr(2, 0);
             para(w, "ef");
         },
         {1, 1, 6, 0, 0}},
        {"code page 437 0xFF is a space; code 0 is nothing",
         [](dxhost::Writer &w) {
             // 0xFF counts as a character and splits, while code 0 does neither: x, 0xFF and y
             // make 3 characters and 2 words.
             w.on_char('x');
             w.on_char(0xFF);
             w.on_char(0);
             w.on_char('y');
         },
         {1, 2, 3, 0, 0}},
        {"a paragraph end splits words",
         [](dxhost::Writer &w) {
             // No space stands between "ab" and "cd", so the break alone parts them, and it adds
             // nothing to the 4 characters.
             para(w, "ab");
             text(w, "cd");
         },
         {2, 2, 4, 0, 0}},
        {"the group after a paragraph end is the ruler read again",
         [](dxhost::Writer &w) {
             // The first group counts. The one right after "a" is the re-read and doesn't, the
             // next one before "b" does, and the one after "b" is a re-read again: 2 rulers.
             ruler(w, {{1, 720}});
             para(w, "a");
             ruler(w, {{1, 720}});   // re-read at the next read call
             ruler(w, {{2, 1440}});  // a new ruler
             para(w, "b");
             ruler(w, {{2, 1440}});
             para(w, "c");
         },
         {3, 3, 3, 0, 2}},
        {"no ruler met: the first group after a paragraph end is a new one",
         [](dxhost::Writer &w) {
             // With no earlier ruler there is nothing to read again, so this group counts, even
             // with no tab stops in it.
             para(w, "a");
             ruler(w, {});
             para(w, "b");
         },
         {2, 2, 2, 0, 1}},
    };
    for (const CallCase &c : cases) {
        StatsWriter w;
        w.begin({});
        c.calls(w);
        // Kind 2 ends the document and closes a paragraph still open. With no calls before it, it
        // must leave every count at 0.
        w.on_break(2, 0);
        expect_figures(w.stats(), c.want, c.what);
    }
}

// Values are gathered as sets, so they come out once each and in ascending order whatever the
// order of the calls: pitches 20, 24, 20 give [20,24].
TEST(DocStats, SetsOfValuesAndJson) {
    StatsWriter w;
    w.begin({});
    w.on_attr(4, 1);
    w.on_attr(2, 1);
    // Switching an attribute off doesn't take it out of the set: 2 stays listed as used.
    w.on_attr(2, 0);
    w.on_attr(10, 0);  // only switched off: never in use
    w.on_pitch(20);
    w.on_pitch(24);
    w.on_pitch(20);
    w.on_align(3);
    w.on_align(1);
    // Of the four values the second, 480, is the one listed under "spacings".
    w.on_spacing(3, 480, 0, 0);
    SoTabStop left{}, unknown{};
    left.type = 1;
    unknown.type = 9;  // a type the host gives no meaning: its name is null
    w.on_tab(left);
    w.on_tab(unknown);
    dxtest::para(w, "x");
    w.on_break(2, 0);
    // Works on a copy, since the warnings and the hidden-text answer are filled in by the caller,
    // not by the writer's calls.
    DocStats s = w.stats();
    s.warnings.push_back("cut \"short\"");
    // The whole string is compared, so the order of the keys is fixed too. Each list of names runs
    // parallel to its list of numbers, with null holding the place of a type that has no name.
    EXPECT_EQ(dxhost::stats_json(s),
              "{\"paragraphs\":1,\"words\":1,\"characters\":1,\"pageBreaks\":0,\"rulers\":0,"
              "\"attributes\":[2,4],\"attributeNames\":[\"bold\",\"underline\"],"
              "\"pitches\":[20,24],\"alignments\":[1,3],\"alignmentNames\":[\"left\",\"centre\"],"
              "\"tabTypes\":[1,9],\"tabTypeNames\":[\"left\",null],"
              "\"spacings\":[480],\"hiddenText\":null,\"warnings\":[\"cut \\\"short\\\"\"]}");
    // hiddenText has three states: null until someone sets it, then true or false.
    s.hiddenText = true;
    EXPECT_NE(dxhost::stats_json(s).find("\"hiddenText\":true"), std::string::npos);
}

TEST(DocStats, BeginStartsAfresh) {
    StatsWriter w;
    w.begin({});
    dxtest::para(w, "one two");
    w.begin({});
    dxtest::para(w, "three");
    // Without the reset the counts would run on to 3 words and 2 paragraphs. No final break is
    // needed, as para() has already ended the paragraph.
    EXPECT_EQ(w.stats().words, 1u);
    EXPECT_EQ(w.stats().paragraphs, 1u);
}

// On the real module, in both framings: rulers are re-read at every read
// call, hidden text makes no call, and a word may straddle records.
TEST(DocStats, RealModule) {
    if (!module().loaded())
        GTEST_SKIP() << "set DXCONV_TEST_MODULE to libdxfilter.so (" << module().error() << ")";
    struct Case {
        const char *what;
        std::string body;
        Figures want;
        std::set<int32_t> alignments, spacings;
    };
    // In the second case the hidden part holds a ruler, two words and a paragraph end, and none of
    // it counts. It doesn't split the word around it either: "a" and "b c" read as "ab c", giving
    // 1 paragraph, 2 words and 4 characters.
    const Case cases[] = {
        {"two rulers over four paragraphs",
         "|N5D4?E10CO"
         "one two|Jthree|J|N5F4?G20CO"
         "four five six|Jseven|J",
         {4, 7, 30, 0, 2},
         {1, 4},
         {240, 480}},
        {"hidden text with a ruler inside: neither counted",
         "|N5D4?E10CO"
         "a|H #3|M|N5F4?G20COhidden words|J|H $3|Mb c|J",
         {1, 2, 4, 0, 1},
         {1},
         {240}},
        {"page break and tab", "x|Ly|Iz", {1, 3, 4, 1, 0}, {}, {}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        // Records of 3 content bytes cut through words and control sequences, and the 3.1 form has
        // no records. Both must give the same figures.
        for (const std::string &doc : {dx30(c.body, 3), dx31(c.body)}) {
            dxhost::Document d(module());
            StatsWriter w;
            ASSERT_TRUE(d.open(dir.file("s.dx", doc)) && d.decode(w)) << d.error();
            expect_figures(w.stats(), c.want, c.what);
            EXPECT_EQ(w.stats().alignments, c.alignments) << c.what;
            EXPECT_EQ(w.stats().spacings, c.spacings) << c.what;
            // Stays unset even for the case with hidden text, because the writer gets no call from
            // which it could tell.
            EXPECT_FALSE(w.stats().hiddenText);
        }
    }
}

TEST(Json, StringEscapes) {
    // The fields are std::string so that a row can hold a NUL: std::string("nul\0x", 5) keeps all
    // five bytes, where a plain literal would stop after "nul".
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nline\r", "\"tab\\there\\nline\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Not UTF-8: each bad byte becomes U+FFFD.
        {"caf\xE9", "\"caf\xEF\xBF\xBD\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut short
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // > U+10FFFF
    };
    for (const auto &c : cases) EXPECT_EQ(dxhost::json_string(c.in), c.out) << c.in;
}

}  // namespace
