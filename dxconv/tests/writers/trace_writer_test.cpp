// The trace writer: every call as a JSON line.
#include "calls.h"
#include "writers/trace_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace dxtest;

// The output is compared whole, so the order of the lines, the order of the keys and the newline
// after each object are all fixed here. Neither begin nor end is called, so the expected text
// holds call lines alone.
TEST(TraceWriter, EveryCallWithNamedArguments) {
    std::ostringstream out;
    dxconv::TraceWriter w(out);
    w.on_section(0);
    w.on_spacing(3, 240, 0, 0);
    w.on_align(1);
    // This one helper call accounts for four lines: SoTabsBegin, SoTab, SoTabsEnd and SoMargins.
    // The alignChar 46, the leader 32 and the margins 720 and 11520 are not given here.
    ruler(w, {{4, 1152}});
    w.on_indents(720, 0, 720);
    w.on_attr(2, 1);
    w.on_pitch(20);
    w.on_char(65);
    // The quote is escaped in "text", or the line would not be valid JSON; "ch" keeps the plain
    // code 34.
    w.on_char('"');
    w.on_char(0x14);  // pilcrow
    w.on_special(1, 1);
    w.on_break(1, 0);
    w.on_break(2, 0);
    EXPECT_EQ(out.str(),
              "{\"call\":\"SoSection\",\"section\":0}\n"
              "{\"call\":\"SoSpacing\",\"kind\":3,\"spacing\":240,\"before\":0,\"after\":0}\n"
              "{\"call\":\"SoAlign\",\"align\":1}\n"
              "{\"call\":\"SoTabsBegin\"}\n"
              "{\"call\":\"SoTab\",\"type\":4,\"alignChar\":46,\"leader\":32,\"position\":1152}\n"
              "{\"call\":\"SoTabsEnd\"}\n"
              "{\"call\":\"SoMargins\",\"left\":720,\"right\":11520}\n"
              "{\"call\":\"SoIndents\",\"left\":720,\"right\":0,\"first\":720}\n"
              "{\"call\":\"SoAttr\",\"attr\":2,\"on\":1}\n"
              "{\"call\":\"SoPitch\",\"value\":20}\n"
              "{\"call\":\"SoChar\",\"ch\":65,\"text\":\"A\"}\n"
              "{\"call\":\"SoChar\",\"ch\":34,\"text\":\"\\\"\"}\n"
              "{\"call\":\"SoChar\",\"ch\":20,\"text\":\"\u00B6\"}\n"
              "{\"call\":\"SoSpecial\",\"code\":1,\"count\":1}\n"
              "{\"call\":\"SoBreak\",\"kind\":1,\"flags\":0}\n"
              "{\"call\":\"SoBreak\",\"kind\":2,\"flags\":0}\n");
}
