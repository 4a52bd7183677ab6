// Opening a document: the file-information record, the generation told by
// the first byte, the starting decoding state and the stream left at the
// body; the information queries and the table of file types.
#include <gtest/gtest.h>

#include <cstring>

#include "support/session.h"

using namespace dxt;
using namespace std::literals;

namespace {

// Whether `s` has the form of `shape`, where in the shape "A" stands for a
// capital letter, "a" for a small one, "9" for a digit, "_" for a digit or a
// space, and any other character for itself.
bool has_shape(const char *s, const char *shape) {
    for (; *shape != 0; ++s, ++shape) {
        unsigned char c = static_cast<unsigned char>(*s);
        bool ok = *shape == 'A'   ? c >= 'A' && c <= 'Z'
                  : *shape == 'a' ? c >= 'a' && c <= 'z'
                  : *shape == '9' ? c >= '0' && c <= '9'
                  : *shape == '_' ? c == ' ' || (c >= '0' && c <= '9')
                                  : c == static_cast<unsigned char>(*shape);
        if (!ok) return false;
    }
    return *s == 0;
}

constexpr const char *kName30 = "DEC DX 3.0 and below";
constexpr const char *kName31 = "DEC DX 3.1";

// Bytes of the name field that the filter may not touch: it writes at most
// the longer name and its NUL.
void expect_name_tail_untouched(const VwFileInfo &info) {
    for (size_t i = 21; i < sizeof info.name; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(info.name[i]), 0xEE) << "name byte " << i;
    }
}

struct MarkCase {
    uint8_t mark;
    const char *name;
};

void PrintTo(const MarkCase &c, std::ostream *os) {
    *os << "mark " << int{c.mark} << " (" << c.name << ")";
}

class OpenGeneration : public ::testing::TestWithParam<MarkCase> {};

TEST_P(OpenGeneration, NamesTheFormatAndFramesTheBodyByTheFirstByte) {
    // The body "A" 00 "xyz": in DX 3.0 framing a record of 0x41 content
    // bytes of which "xyz" exist; in DX 3.1 framing the text "A", a NUL
    // (dropped) and "xyz".
    Bytes doc = doc_raw(GetParam().mark, bytes("A\0xyz"sv));
    Session s(doc);
    std::memset(&s.info, 0xEE, sizeof s.info);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.info.first, 120);
    EXPECT_EQ(s.info.second, 1);
    EXPECT_STREQ(s.info.name, GetParam().name);
    expect_name_tail_untouched(s.info);
    bool gen30 = std::strcmp(GetParam().name, kName30) == 0;
    EXPECT_EQ(text_of(flat(s.read_to_end())), gen30 ? "xyz" : "Axyz");
}

INSTANTIATE_TEST_SUITE_P(Marks, OpenGeneration,
                         ::testing::Values(MarkCase{0x74, kName30}, MarkCase{0x54, kName31},
                                           MarkCase{0x00, kName31}, MarkCase{0xFF, kName31},
                                           MarkCase{0x75, kName31}, MarkCase{0xF4, kName31}),
                         [](const auto &info) { return "Mark" + std::to_string(info.param.mark); });

TEST(Open, GivesTheStartingStateAndKeepsTheRest) {
    // An instance full of other values: open sets the starting values and
    // leaves savedPos, rulerRecCount and tabPos as they were.
    Session s(dx30("x"));
    DxSave junk;
    std::memset(&junk, 0x5A, sizeof junk);
    s.set_state(junk);
    ASSERT_EQ(s.open(), 0);
    DxSave st = s.state();
    EXPECT_EQ(st.recCount, 0);
    EXPECT_EQ(st.rulerPos, 0u);
    EXPECT_EQ(st.leftIndent, 0);
    EXPECT_EQ(st.firstIndent, 0);
    EXPECT_EQ(st.rightIndent, DX_RIGHT_EDGE);
    EXPECT_EQ(st.lineSpacing, 240);
    EXPECT_EQ(st.attr2On, 0);
    EXPECT_EQ(st.attr4On, 0);
    EXPECT_EQ(st.attr11On, 0);
    EXPECT_EQ(st.attr10On, 0);
    EXPECT_EQ(st.curAlign, 0);
    EXPECT_EQ(st.modeBits, 0u);
    EXPECT_EQ(st.mode39On, 0);
    EXPECT_EQ(st.lookAheadState, DX_LOOK_NONE);
    EXPECT_EQ(st.savedPos, junk.savedPos);
    EXPECT_EQ(st.rulerRecCount, junk.rulerRecCount);
    EXPECT_EQ(std::memcmp(st.tabPos, junk.tabPos, sizeof st.tabPos), 0);
}

TEST(Open, LeavesTheStreamOnTheFirstBodyByte) {
    Bytes doc = dx31("");
    doc.insert(doc.end(), {0x5A, 0x22, 0x33});
    doc[117] = 0x11;
    Session s(doc);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.pos(), kBodyStart);
    EXPECT_EQ(vxgetc(s.stream), 0x5A);
    EXPECT_EQ(vxgetc(s.stream), 0x22);
}

TEST(Open, TellAfterOpenStores118) {
    Session s(dx30("abc"));
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.state().savedPos, kBodyStart);
}

TEST(Open, ShortDocumentsOpenAndEndAtOnce) {
    // A single byte, a header cut short, and a header with no body: all
    // open; the first read call meets the end of the data at once.
    for (size_t size : {size_t{1}, size_t{50}, size_t{117}, size_t{118}}) {
        Bytes doc = header(kMark30);
        doc.resize(size);
        Session s(doc);
        ASSERT_EQ(s.open(), 0) << size;
        EXPECT_STREQ(s.info.name, kName30);
        EXPECT_EQ(s.tell(), 0);
        EXPECT_EQ(s.state().savedPos, kBodyStart) << size;
        EXPECT_EQ(s.read_call(), Lines{so::brk(2)}) << size;
    }
}

TEST(Open, FailsOnAnEmptyDocument) {
    Session s(Bytes{});
    std::memset(&s.info, 0xEE, sizeof s.info);
    DxSave junk;
    std::memset(&junk, 0x5A, sizeof junk);
    s.set_state(junk);
    EXPECT_EQ(s.open(), -1);
    // The numbers are set, the name is not; the starting state is given.
    EXPECT_EQ(s.info.first, 120);
    EXPECT_EQ(s.info.second, 1);
    EXPECT_EQ(static_cast<uint8_t>(s.info.name[0]), 0xEE);
    expect_name_tail_untouched(s.info);
    EXPECT_EQ(s.state().rightIndent, DX_RIGHT_EDGE);
    EXPECT_EQ(s.state().recCount, 0);
}

TEST(Open, FailsWhenTheHostCannotReadTheFirstByte) {
    Session s(dx30("abc"));
    s.file().fail_at(HostOp::Read, 1);
    std::memset(&s.info, 0xEE, sizeof s.info);
    EXPECT_EQ(s.open(), -1);
    EXPECT_EQ(static_cast<uint8_t>(s.info.name[0]), 0xEE);
}

TEST(Open, TakesTheMarkWhereTheStreamStands) {
    // Open does not move the stream before it reads the mark.
    Bytes doc = dx31("body");
    doc[5] = kMark30;
    {
        Session s(doc);
        ASSERT_EQ(VwCharSeek(s.stream, 5, 0), 0);
        ASSERT_EQ(s.open(), 0);
        EXPECT_STREQ(s.info.name, kName30);
        EXPECT_EQ(s.pos(), kBodyStart);
    }
    {
        Session s(doc);
        ASSERT_EQ(VwCharSeek(s.stream, 4, 0), 0);
        ASSERT_EQ(s.open(), 0);
        EXPECT_STREQ(s.info.name, kName31);
    }
}

TEST(Open, ReopeningAnInstanceStartsItAfresh) {
    // A second open on the same instance, with the stream moved back to 0,
    // gives the output of a fresh open even after the state has moved on.
    Bytes doc = dx30(sample_content(10), 6);
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(s.open(), 0);
    std::vector<Lines> first = s.read_to_end();
    ASSERT_EQ(VwCharSeek(s.stream, 0, 0), 0);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.read_to_end(), first);
}

TEST(GetInfo, AnswersEachKnownId) {
    struct Case {
        uint16_t id;
        uint16_t value;
    };
    for (Case c : {Case{1, 452}, Case{2, 464}, Case{3, 296}, Case{4, 400}, Case{5, 440}, Case{6, 2},
                   Case{10, 0}, Case{11, 0}}) {
        // A 16-bit answer takes two bytes, no more.
        uint8_t buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        ASSERT_EQ(VwGetInfo(buf, c.id, nullptr), 1) << c.id;
        uint16_t v;
        std::memcpy(&v, buf, 2);
        EXPECT_EQ(v, c.value) << "id " << c.id;
        for (size_t i = 2; i < sizeof buf; ++i)
            EXPECT_EQ(buf[i], 0xEE) << "id " << c.id << " byte " << i;
    }
}

TEST(GetInfo, SizesMatchTheTables) {
    uint16_t v = 0;
    VwGetInfo(&v, 3, nullptr);
    EXPECT_EQ(v, sizeof DxInit);
    VwGetInfo(&v, 5, nullptr);
    EXPECT_EQ(v, sizeof VwDxOverlayId);
    VwGetInfo(&v, 1, nullptr);
    EXPECT_EQ(v, sizeof(DxSave));
}

TEST(GetInfo, Id7WritesTheTwoFileTypeIds) {
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(VwGetInfo(buf, 7, nullptr), 1);
    uint16_t ids[2];
    std::memcpy(ids, buf, 4);
    EXPECT_EQ(ids[0], 0x03FD);
    EXPECT_EQ(ids[1], 0x0435);
    for (size_t i = 4; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i;
}

TEST(GetInfo, BuildDateAndTimeInTheirForms) {
    char date[16], time[16];
    std::memset(date, 0xEE, sizeof date);
    std::memset(time, 0xEE, sizeof time);
    ASSERT_EQ(VwGetInfo(date, 8, nullptr), 1);
    ASSERT_EQ(VwGetInfo(time, 9, nullptr), 1);
    // "Oct 12 1995" and "16:51:02", or a build's own in the same forms; a
    // day below 10 is written with a leading space, as compilers do.
    EXPECT_TRUE(has_shape(date, "Aaa _9 9999")) << date;
    EXPECT_TRUE(has_shape(time, "99:99:99")) << time;
    for (size_t i = 12; i < sizeof date; ++i) EXPECT_EQ(static_cast<uint8_t>(date[i]), 0xEE);
    for (size_t i = 9; i < sizeof time; ++i) EXPECT_EQ(static_cast<uint8_t>(time[i]), 0xEE);
}

TEST(GetInfo, Id12IsOneFixedConstant) {
    uint8_t a[8], b[8];
    std::memset(a, 0xEE, sizeof a);
    std::memset(b, 0x11, sizeof b);
    ASSERT_EQ(VwGetInfo(a, 12, nullptr), 1);
    Session s(dx30("x"));
    ASSERT_EQ(VwGetInfo(b, 12, s.proc), 1);
    EXPECT_EQ(std::memcmp(a, b, 4), 0) << "the same in every call and every instance";
    for (size_t i = 4; i < sizeof a; ++i) EXPECT_EQ(a[i], 0xEE);
}

TEST(GetInfo, UnknownIdsWriteNothing) {
    for (uint16_t id : {0, 13, 14, 100, 0x8001, 65535}) {
        uint8_t buf[16];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(VwGetInfo(buf, id, nullptr), 0) << id;
        for (uint8_t c : buf) ASSERT_EQ(c, 0xEE) << "id " << id;
    }
}

TEST(OverlayTable, HoldsTheTwoFileTypes) {
    ASSERT_EQ(sizeof VwDxOverlayId, 440u);
    struct Entry {
        uint16_t id;
        const char *name;
    };
    const Entry known[2] = {{0x03FD, kName30}, {0x0435, kName31}};
    for (int e = 0; e < 10; ++e) {
        const uint8_t *p = VwDxOverlayId + 44 * e;
        if (e < 2) {
            uint16_t id;
            std::memcpy(&id, p, 2);
            EXPECT_EQ(id, known[e].id) << "entry " << e;
            EXPECT_EQ(p[2], 0x78) << "entry " << e;
            size_t len = std::strlen(known[e].name);
            EXPECT_EQ(std::memcmp(p + 3, known[e].name, len), 0) << "entry " << e;
            for (size_t i = 3 + len; i < 44; ++i)
                EXPECT_EQ(p[i], 0) << "entry " << e << " byte " << i;
        } else {
            for (int i = 0; i < 44; ++i) EXPECT_EQ(p[i], 0) << "entry " << e << " byte " << i;
        }
    }
}

}  // namespace
