// The named values of the public header are the values the module uses: a
// host that writes SO_ALIGN_3 or VW_INFO_12_VALUE instead of a number sees
// exactly what the module sends and answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "dxfilter/dxfilter.h"
#include "support/dx_doc.h"
#include "support/recorder.h"
#include "support/session.h"

using namespace dxt;

namespace {

TEST(HeaderConstants, InformationAnswers) {
    struct Case {
        uint16_t id;
        uint32_t value;
    };
    // clang-format off
    const Case cases16[] = {
        {VW_INFO_SAVE_SIZE, DX_SAVE_SIZE},         {VW_INFO_2, VW_INFO_2_VALUE},
        {VW_INFO_INIT_SIZE, DX_INIT_SIZE},         {VW_INFO_4, VW_INFO_4_VALUE},
        {VW_INFO_OVERLAY_SIZE, VW_DX_OVERLAY_ID_SIZE}, {VW_INFO_TYPE_COUNT, 2},
        {VW_INFO_10, 0},                           {VW_INFO_11, 0},
    };
    // clang-format on
    for (const Case &c : cases16) {
        uint8_t buf[VW_INFO_ANSWER_MAX];
        // The fill marks the bytes that VwGetInfo leaves alone. A 32-bit answer such as 2 would
        // put a 0 in buf[2] on a little-endian machine, so 0xAA still standing there shows a
        // 16-bit write.
        std::memset(buf, 0xAA, sizeof buf);
        ASSERT_EQ(VwGetInfo(buf, c.id, nullptr), 1) << c.id;
        uint16_t v;
        std::memcpy(&v, buf, sizeof v);
        EXPECT_EQ(v, c.value) << c.id;
        EXPECT_EQ(buf[2], 0xAA) << "id " << c.id << " writes 16 bits";
    }
    uint16_t ids[2] = {};
    ASSERT_EQ(VwGetInfo(ids, VW_INFO_TYPE_IDS, nullptr), 1);
    EXPECT_EQ(ids[0], VW_DX_TYPE_30);
    EXPECT_EQ(ids[1], VW_DX_TYPE_31);
    uint32_t id12 = 0;
    ASSERT_EQ(VwGetInfo(&id12, VW_INFO_12, nullptr), 1);
    EXPECT_EQ(id12, VW_INFO_12_VALUE);
    // One byte more than the answer: it keeps its 0x55 only if VwGetInfo stops at the stated size.
    char date[VW_INFO_BUILD_DATE_SIZE + 1];
    char time[VW_INFO_BUILD_TIME_SIZE + 1];
    std::memset(date, 0x55, sizeof date);
    std::memset(time, 0x55, sizeof time);
    ASSERT_EQ(VwGetInfo(date, VW_INFO_BUILD_DATE, nullptr), 1);
    ASSERT_EQ(VwGetInfo(time, VW_INFO_BUILD_TIME, nullptr), 1);
    EXPECT_EQ(std::strlen(date) + 1, size_t{VW_INFO_BUILD_DATE_SIZE});
    EXPECT_EQ(std::strlen(time) + 1, size_t{VW_INFO_BUILD_TIME_SIZE});
    EXPECT_EQ(date[VW_INFO_BUILD_DATE_SIZE], 0x55);
    EXPECT_EQ(time[VW_INFO_BUILD_TIME_SIZE], 0x55);
}

TEST(HeaderConstants, FileTypeTableAndFileInformation) {
    static_assert(VW_DX_OVERLAY_ENTRIES * VW_DX_OVERLAY_ENTRY_SIZE == VW_DX_OVERLAY_ID_SIZE);
    // sizeof counts the terminating zero as well, so this name fills VW_DX_NAME_MAX exactly, while
    // the other one may be shorter.
    static_assert(sizeof VW_DX_NAME_30 == VW_DX_NAME_MAX);
    static_assert(sizeof VW_DX_NAME_31 <= VW_DX_NAME_MAX);
    struct Case {
        int entry;
        uint16_t id;
        const char *name;
        uint8_t mark;
    };
    // Each table entry is compared with the answer for a document of the same generation, so that
    // the table and the file information cannot name a format differently.
    for (const Case c : {Case{0, VW_DX_TYPE_30, VW_DX_NAME_30, DX_MARK_30},
                         Case{1, VW_DX_TYPE_31, VW_DX_NAME_31, 'W'}}) {
        const uint8_t *e = VwDxOverlayId + c.entry * VW_DX_OVERLAY_ENTRY_SIZE;
        uint16_t id;
        // The id is copied out because the table is an array of bytes, with no promise of
        // alignment for a 16-bit read.
        std::memcpy(&id, e, sizeof id);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(e[2], VW_DX_OVERLAY_MARK);
        EXPECT_STREQ(reinterpret_cast<const char *>(e + VW_DX_OVERLAY_NAME_OFFSET), c.name);

        // The two documents differ only in the mark, so the name that comes back depends on that
        // byte alone.
        Session s(doc_raw(c.mark, frame31("")));
        ASSERT_EQ(s.open(), 0);
        EXPECT_EQ(s.info.first, VW_FILE_INFO_FIRST);
        EXPECT_EQ(s.info.second, VW_FILE_INFO_SECOND);
        EXPECT_STREQ(s.info.name, c.name);
        EXPECT_EQ(s.tell(), 0);
        EXPECT_EQ(s.state().savedPos, uint32_t{DX_BODY_START});
    }
    // The two types fill the first two entries; the rest of the table has to be zero up to its
    // last byte.
    for (int i = 2 * VW_DX_OVERLAY_ENTRY_SIZE; i < VW_DX_OVERLAY_ID_SIZE; ++i)
        EXPECT_EQ(VwDxOverlayId[i], 0) << i;
}

// Each document content makes the routine call that the header's name
// stands for.
TEST(HeaderConstants, RoutineArguments) {
    // The three tab strings stop before the closing bracket, so their cases hold whatever follows
    // the leader, such as the tab position.
    const std::string tab1 =
        "SoTab(" + std::to_string(SO_TAB_TYPE_1) + ",0," + std::to_string(SO_TAB_LEADER);
    const std::string tab2 =
        "SoTab(" + std::to_string(SO_TAB_TYPE_2) + ",0," + std::to_string(SO_TAB_LEADER);
    const std::string tab4 = "SoTab(" + std::to_string(SO_TAB_TYPE_4) + "," +
                             std::to_string(SO_TAB_ALIGN_CHAR) + "," +
                             std::to_string(SO_TAB_LEADER);
    struct Case {
        std::string content;
        std::string call;  // the whole line, or its start for the tabs
    };
    const Case cases[] = {
        {"{#a", so::attr(SO_ATTR_2, 1)},
        {"{\"a", so::attr(SO_ATTR_2, 0)},
        {"{%a", so::attr(SO_ATTR_4, 1)},
        {"{+ab", so::attr(SO_ATTR_10, 1)},
        {"{)ab", so::attr(SO_ATTR_11, 1)},
        {"|Ia", so::special(SO_SPECIAL_TAB)},
        {"|La", so::special(SO_SPECIAL_4)},
        {"|H  xM", so::special(SO_SPECIAL_6)},
        {"{'ab|J", so::special(SO_SPECIAL_WORD_END)},
        {"|N4?EO", so::align(SO_ALIGN_1)},
        {"|N4?GO", so::align(SO_ALIGN_4)},
        {"|N20JO", so::align(SO_ALIGN_3)},
        {"{+|Ja", so::align(SO_ALIGN_3)},
        {"|N5DO", "SoSpacing(" + std::to_string(SO_SPACING_KIND) + "," +
                      std::to_string(SO_SPACING_SINGLE) + ",0,0)"},
        {"|N5KO", so::spacing(SO_SPACING_ONE_HALF)},
        {"|N5FO", so::spacing(SO_SPACING_DOUBLE)},
        {"|N5MO", so::spacing(SO_SPACING_HALF)},
        {"|NO", "SoMargins(" + std::to_string(SO_MARGIN_LEFT) + "," +
                    std::to_string(SO_MARGIN_RIGHT) + ")"},
        {"|N8CO", tab1},
        {"|N8BO", tab2},
        {"|N8AO", tab4},
        {"a|Jb", so::brk(SO_BREAK_PARAGRAPH)},
        {"a", so::brk(SO_BREAK_END)},
        {"a\xFF\xFF"
         "b",
         so::brk(SO_BREAK_END)},
    };
    // A case passes if its call occurs anywhere in the output; the number and order of the calls
    // are not looked at, since only the named values are under test.
    for (const Case &c : cases) {
        const Lines calls = flat(decode(dx31(c.content)));
        const bool found = std::any_of(calls.begin(), calls.end(), [&](const std::string &l) {
            // rfind with position 0 can match only at the start of the line, so this is a prefix
            // test: a full call matches itself and the shortened tab strings match on their
            // beginning.
            return l.rfind(c.call, 0) == 0;
        });
        EXPECT_TRUE(found) << c.content << ": no " << c.call;
    }
    // The column unit.
    const Lines calls = flat(decode(dx31("|N1CO")));
    // Here the whole line must match: a tab set at column 1 has to come out at exactly
    // DX_TWIPS_PER_COLUMN, whereas the tab cases above leave the position open.
    EXPECT_NE(std::find(calls.begin(), calls.end(), so::tab(SO_TAB_TYPE_1, DX_TWIPS_PER_COLUMN)),
              calls.end());
}

}  // namespace
