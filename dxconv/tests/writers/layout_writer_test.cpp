// The text laid out in page columns (--layout).
#include "calls.h"
#include "writers/layout_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

TEST(LayoutWriter, IndentsAndWrapAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left indent at column 2, first line at column 4, text edge at column 12.
    w.on_indents(720 + 2 * 144, right_for(12), 720 + 4 * 144);
    para(w, "aaa bbb ccc dd");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "    aaa bbb\n"
              "  ccc dd\n");
}

TEST(LayoutWriter, WordLongerThanTheLineIsBrokenAtTheRightIndent) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720 + 144, right_for(6), 720 + 144);
    para(w, "ab abcdefghijkl c");
    w.end();
    EXPECT_EQ(out.str(),
              " ab\n"
              " abcde\n"
              " fghij\n"
              " kl c\n");
}

TEST(LayoutWriter, CentredAndJustifiedLines) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720, right_for(10), 720);
    w.on_align(3);
    para(w, "abcd");
    w.on_align(4);
    para(w, "a b cc dddd e");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "   abcd\n"     // (10 - 4) / 2 columns in
              "a   b   cc\n"  // widened to the full 10 columns
              "dddd e\n");    // the last line is not
}

TEST(LayoutWriter, TabStopsOfEachType) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    // Left stop at column 6, right stop at column 14, decimal at column 20.
    ruler(w, {{1, 720 + 6 * 144}, {2, 720 + 14 * 144}, {4, 720 + 20 * 144}});
    text(w, "ab");
    w.on_special(1, 1);
    text(w, "cd");
    w.on_special(1, 1);
    text(w, "123");
    w.on_special(1, 1);
    text(w, "45.67");
    w.on_break(1, 0);
    w.on_special(1, 1);  // a new paragraph counts from its own indent again
    text(w, "x");
    w.on_break(1, 0);
    w.end();
    // "cd" at the left stop, "123" ending at the right one, the '.' at 20.
    EXPECT_EQ(out.str(),
              "ab    cd   123    45.67\n"
              "      x\n");
}

TEST(LayoutWriter, TabPastEveryStopGoesToTheNextEighthColumn) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    text(w, "abc");
    w.on_special(1, 1);
    text(w, "d");
    w.on_break(1, 0);
    w.end();
    EXPECT_EQ(out.str(), "abc     d\n");
}

TEST(LayoutWriter, LeadingSpacesPastTheRightIndentStartTheNextLine) {
    // A line of nothing but spaces, however many: the word starts the next
    // line, and the writer holds no more than a line.
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_indents(720, right_for(10), 720);
    text(w, std::string(100000, ' ') + "word");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "\nword\n");
}

TEST(LayoutWriter, DoubleSpacingAndPageBreak) {
    std::ostringstream out;
    dxconv::LayoutWriter w(out);
    w.on_spacing(3, 480, 0, 0);
    para(w, "a");
    w.on_spacing(3, 240, 0, 0);
    text(w, "b");
    w.on_special(4, 1);
    text(w, "c");
    w.on_break(2, 0);
    EXPECT_EQ(out.str(), "a\n\nb\n\f\nc\n");
}
