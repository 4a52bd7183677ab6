// The entry table that VwGetRtns fills, the entries that do nothing, and
// the two exported helpers SODummy and SUAlloc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/session.h"

using namespace dxt;

namespace {

using AnyFn = void (*)(void);

template <typename F>
AnyFn fn(F *f) {
    return reinterpret_cast<AnyFn>(f);
}

// Slot by slot, what a host of any version finds in slots 0 to 17.
const AnyFn kSlots0To17[18] = {
    fn(&VwStreamOpen), fn(&VwStreamSection),    fn(&VwStreamRead),  fn(&VwStreamTell),
    fn(&VwStreamSeek), fn(&VwGetInfo),          fn(&VwGetData),     fn(&VwSetData),
    fn(&VwLocalUp),    fn(&VwLocalDown),        fn(&VwAllocProc),   fn(&VwFreeProc),
    fn(&VwSetUser),    fn(&VwSetSoRtn),         fn(&VwStreamClose), nullptr,
    nullptr,           fn(&VwStreamReadRecord),
};

// A slot value that no entry has, to see which slots were written.
AnyFn sentinel() { return reinterpret_cast<AnyFn>(static_cast<uintptr_t>(0x5e5e5e5e5e5e5e5e)); }

class EntryTableVersion : public ::testing::TestWithParam<uint16_t> {};

TEST_P(EntryTableVersion, FillsSlotsAndWritesSlot18OnlyFromVersion19) {
    uint16_t version = GetParam();
    VwRtns t;
    for (auto &s : t.slot) s = sentinel();
    VwGetRtns(&t, version);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(t.slot[i], kSlots0To17[i]) << "slot " << i;
    if (version >= 19) {
        EXPECT_EQ(t.slot[VW_SLOT_DO_SPECIAL], fn(&VwDoSpecial));
    } else {
        EXPECT_EQ(t.slot[VW_SLOT_DO_SPECIAL], sentinel())
            << "slot 18 is the host's below version 19";
    }
}

// 0 and 18 lie below the threshold, 19 on it, 0x8000 and 65535 above it
// (a signed comparison would take them as negative).
INSTANTIATE_TEST_SUITE_P(Versions, EntryTableVersion,
                         ::testing::Values<uint16_t>(0, 18, 19, 20, 0x8000, 65535));

TEST(EntryTable, OldHostTableOfEighteenSlotsIsNotOverrun) {
    // A host below version 19 may hand a table of slots 0 to 17 only: the
    // 19th pointer lies outside it.
    struct {
        AnyFn slot[18];
        AnyFn after;
    } old;
    old.after = sentinel();
    VwGetRtns(reinterpret_cast<VwRtns *>(&old), 18);
    EXPECT_EQ(old.after, sentinel());
    EXPECT_EQ(old.slot[17], fn(&VwStreamReadRecord));
}

TEST(EntryTable, EntriesThatDoNothingLeaveDecodingAlone) {
    // Between read calls, the entries that do nothing must change neither
    // the instance, the stream, the host file nor the output that follows.
    Bytes doc = dx30("one|Jtwo|Jthree", 4);
    Session ref(doc, {.stopAtParagraphs = true});
    Session s(doc, {.stopAtParagraphs = true});
    ASSERT_EQ(ref.open(), 0);
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(ref.read_call(), s.read_call());

    DxSave before = s.state();
    uint32_t pos = s.pos();
    s.file().clear_log();
    unsigned char a[64], b[64];
    std::memset(a, 0xA5, sizeof a);
    std::memset(b, 0x5A, sizeof b);
    VwStreamClose(s.stream, s.proc);
    VwStreamReadRecord(a, b, s.proc);
    VwDoSpecial(1, 2, 3, 4, 5, 6, 7, 8);
    VwGetSectionData(a, s.proc);
    VwSetSectionData(b, s.proc);

    expect_same_state(before, s.state());
    EXPECT_EQ(s.pos(), pos);
    EXPECT_TRUE(s.file().log.empty());
    EXPECT_TRUE(s.rec.take().empty());
    for (unsigned char c : a) ASSERT_EQ(c, 0xA5);
    for (unsigned char c : b) ASSERT_EQ(c, 0x5A);

    std::vector<Lines> rest = s.read_to_end();
    EXPECT_EQ(rest, ref.read_to_end());
}

TEST(SODummy, ReturnsItsFirstArgument) {
    EXPECT_EQ(SODummy(1), 1);
    EXPECT_EQ(SODummy(2, 0), 2);
    EXPECT_EQ(SODummy(-7, 1, 2, 3, 4, 5, 6, 7), -7);
    EXPECT_EQ(SODummy(INTPTR_MAX, 0), INTPTR_MAX);
    EXPECT_EQ(SODummy(INTPTR_MIN), INTPTR_MIN);
}

TEST(SUAlloc, ReturnsZeroFilledBlocks) {
    for (uint32_t size : {1u, 452u, 4096u, 1u << 20}) {
        // Dirty the allocator's free lists first, so that zeroes are not
        // merely fresh pages.
        void *dirty = std::malloc(size);
        std::memset(dirty, 0xCC, size);
        std::free(dirty);
        auto *p = static_cast<unsigned char *>(SUAlloc(size, 12345));
        ASSERT_NE(p, nullptr) << size;
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "byte " << i << " of " << size;
        p[size - 1] = 1;  // the whole block is writable
        std::free(p);
    }
}

}  // namespace
