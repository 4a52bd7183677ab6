// What each entry does with a null stream, a null host file, a null
// out-pointer, and with a host that answers outside its contract (an open
// that succeeds without a handle, a read that reports more than was asked).
//
// Nothing here may crash or lose memory: the sanitizer run of the suite
// reports a lost stream record as a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/dx_doc.h"
#include "support/mem_file.h"
#include "support/recorder.h"
#include "support/session.h"

using namespace dxt;

namespace {

// The two stream values that stand for "no stream": null and the failure
// value of VwCharBlockOpen.
class NoStream : public ::testing::TestWithParam<VwCharStream *> {};

INSTANTIATE_TEST_SUITE_P(NullAndFailureValue, NoStream,
                         ::testing::Values(static_cast<VwCharStream *>(nullptr), VW_BAD_STREAM));

TEST_P(NoStream, ByteEntriesGiveTheEndOfDataOrFail) {
    VwCharStream *s = GetParam();
    DxProc *p = VwAllocProc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vxgetc(s), -1);
    EXPECT_EQ(vxfilbuf(s), -1);
    vxungetc(s);
    EXPECT_EQ(VwCharSeek(s, 0, 0), -1);
    EXPECT_EQ(VwCharSeek(s, 5, 1), -1);
    EXPECT_EQ(VwCharSeek(s, 0, 2), -1);
    EXPECT_EQ(VwCharTell(s), 0xFFFFFFFFu);
    EXPECT_EQ(dxgetc(s, p), -1);
    EXPECT_EQ(dxgetc_31(s, p), -1);
    EXPECT_EQ(VwCharToBlock(s), nullptr);
    EXPECT_EQ(VwCharBlockOpen(s, "side", 0), VW_BAD_STREAM);
    EXPECT_EQ(VwCharBlockClose(s), 0);
    VwFreeProc(p);
}

// The document entries take the stream that VwLocalUp stored, which is
// never the failure value of VwCharBlockOpen: only null is tried here.
TEST(NullStream, DocumentEntriesFailAndCallNoRoutine) {
    VwCharStream *s = nullptr;
    DxProc *p = VwAllocProc();
    ASSERT_NE(p, nullptr);
    MemFile file(dx30("abc"));
    VwCharStream *real = nullptr;
    VwLocalUp(file.handle(), &real, p);
    Recorder rec;
    rec.install(p);

    VwFileInfo info{};
    EXPECT_EQ(VwStreamOpen(s, 0, 0, &info, p), -1);
    EXPECT_EQ(VwStreamRead(s, p), 0);
    DxSave before{};
    VwGetData(&before, p);
    EXPECT_EQ(VwStreamTell(s, p), 0);
    DxSave after{};
    VwGetData(&after, p);
    EXPECT_EQ(after.savedPos, before.savedPos) << "no position is stored";
    EXPECT_EQ(VwStreamSeek(s, p), -1);
    EXPECT_EQ(get_ruler(s, p), 1);
    EXPECT_EQ(do_char_thing(s, 2, p), 0);
    HostFile back = VW_BAD_HOSTFILE;
    VwLocalDown(s, &back, p);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(rec.lines(), Lines{});
    EXPECT_EQ(file.log, Lines{}) << "the bound file is not touched";

    VwLocalDown(real, &back, p);
    VwFreeProc(p);
}

// The failure value of VwBlockOpen, and null, as host files.
class NoFile : public ::testing::TestWithParam<HostFile> {};

INSTANTIATE_TEST_SUITE_P(NullAndFailureValue, NoFile,
                         ::testing::Values(static_cast<HostFile>(nullptr), VW_BAD_HOSTFILE));

TEST_P(NoFile, FileEntriesFailAndMakeNoStream) {
    HostFile f = GetParam();
    uint8_t buf[8] = {};
    uint16_t count = 77;
    EXPECT_EQ(VwBlockRead(f, buf, sizeof buf, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(VwBlockSeek(f, 0, 0), -1);
    EXPECT_EQ(VwBlockTell(f), 0xFFFFFFFFu);
    EXPECT_EQ(VwBlockClose(f), 0);
    EXPECT_EQ(VwBlockOpen(f, "side", 0), VW_BAD_HOSTFILE);
    EXPECT_EQ(VwBlockToChar(f), nullptr);

    DxProc *p = VwAllocProc();
    ASSERT_NE(p, nullptr);
    VwCharStream *s = VW_BAD_STREAM;
    VwLocalUp(f, &s, p);
    EXPECT_EQ(s, nullptr) << "a stream over no file is not made";
    VwFreeProc(p);
}

// With a null out-pointer VwLocalUp makes no stream (it could never be
// released) and still resets every routine slot.
TEST(NullOutPointer, LocalUpMakesNoStreamAndResetsTheSlots) {
    Bytes doc = dx30("ab|J");
    MemFile file(doc);
    DxProc *p = VwAllocProc();
    ASSERT_NE(p, nullptr);
    Recorder rec;
    rec.install(p);
    VwLocalUp(file.handle(), nullptr, p);
    EXPECT_EQ(file.log, Lines{});

    // Drive the instance over a stream made by hand: the routines installed
    // before VwLocalUp are gone, so nothing reaches the Recorder.
    VwCharStream *s = VwBlockToChar(file.handle());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(VwStreamOpen(s, 0, 0, nullptr, p), 0) << "a null file-information record is allowed";
    EXPECT_EQ(VwStreamRead(s, p), 0);
    EXPECT_EQ(VwStreamRead(s, p), 0);
    EXPECT_EQ(rec.lines(), Lines{});
    EXPECT_EQ(VwCharToBlock(s), file.handle());
    VwFreeProc(p);
}

TEST(NullOutPointer, OtherEntriesWriteNothing) {
    Session s(dx30("abc"));
    ASSERT_EQ(s.open(), 0);
    for (uint16_t id = 0; id <= 13; ++id) EXPECT_EQ(VwGetInfo(nullptr, id, nullptr), 0) << id;
    VwGetRtns(nullptr, 19);
    VwGetData(nullptr, s.proc);
    const DxSave before = s.state();
    VwSetData(nullptr, s.proc);
    expect_same_state(before, s.state());

    // VwBlockRead with no place for the count still reads; with no
    // destination it does not ask the host at all.
    MemFile f(bytes("0123456789"));
    uint8_t buf[4] = {};
    EXPECT_EQ(VwBlockRead(f.handle(), buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(std::memcmp(buf, "0123", 4), 0);
    uint16_t count = 77;
    EXPECT_EQ(VwBlockRead(f.handle(), nullptr, 4, &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(f.log, Lines{"read(4)=4"});

    // VwLocalDown with nowhere to put the file releases the stream all the
    // same and leaves the file alone.
    VwLocalDown(s.stream, nullptr, s.proc);
    s.stream = VwBlockToChar(s.file().handle());
    EXPECT_EQ(s.file().count(HostOp::Close), 0u);
}

// A host file whose operations answer outside the contract, as a careless
// host might: `open` reports success without storing a handle (or stores
// the failure value), `read` reports more bytes than it was asked for.
struct OddHost {
    HostFileRec ops;
    // What `open` stores for each code (null: nothing at all) and returns.
    HostFile storeFor1 = nullptr;
    HostFile storeFor9 = nullptr;
    bool storeNothing = true;
    int32_t openResult = 0;
    int opens = 0;
    // What `read` reports beyond what it was asked for.
    uint32_t extra = 0;

    OddHost() : ops{&close, &read, nullptr, &seek, &tell, nullptr, &open} { current = this; }
    ~OddHost() { current = nullptr; }
    HostFile handle() { return &ops; }

    static OddHost *current;
    static OddHost *self(HostFile f) { return reinterpret_cast<OddHost *>(f); }
    static int32_t close(HostFile) { return 0; }
    static int32_t read(HostFile f, void *dest, uint32_t wanted, uint32_t *count) {
        std::memset(dest, 0x41, wanted);
        *count = wanted + self(f)->extra;
        return 0;
    }
    static int32_t seek(HostFile, uint16_t, int32_t) { return 0; }
    static int32_t tell(HostFile, uint32_t *pos) {
        *pos = 0;
        return 0;
    }
    static int32_t open(HostFile *out, int32_t code, const void *, int32_t) {
        OddHost *h = current;
        ++h->opens;
        if (!h->storeNothing) *out = code == 1 ? h->storeFor1 : h->storeFor9;
        return h->openResult;
    }
};
OddHost *OddHost::current = nullptr;

TEST(HostOpen, SuccessWithoutAHandleIsAFailure) {
    MemFile sibling(bytes("sibling"));
    struct Case {
        const char *what;
        bool storeNothing;
        HostFile for1, for9;
        bool opensSibling;
    };
    const Case cases[] = {
        {"nothing stored for either code", true, nullptr, nullptr, false},
        {"null stored for both codes", false, nullptr, nullptr, false},
        {"the failure value stored", false, VW_BAD_HOSTFILE, VW_BAD_HOSTFILE, false},
        {"code 1 without a handle, code 9 with one", false, nullptr, sibling.handle(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OddHost parent;
        parent.storeNothing = c.storeNothing;
        parent.storeFor1 = c.for1;
        parent.storeFor9 = c.for9;
        const HostFile want = c.opensSibling ? sibling.handle() : VW_BAD_HOSTFILE;
        EXPECT_EQ(VwBlockOpen(parent.handle(), "d/side", 0), want);
        EXPECT_EQ(parent.opens, 2) << "a code-1 open without a handle is followed by code 9";

        VwCharStream *s = VwBlockToChar(parent.handle());
        ASSERT_NE(s, nullptr);
        VwCharStream *side = VwCharBlockOpen(s, "d/side", 0);
        if (c.opensSibling) {
            ASSERT_NE(side, VW_BAD_STREAM);
            EXPECT_EQ(vxgetc(side), 's');
            EXPECT_EQ(VwCharBlockClose(side), 0);
        } else {
            EXPECT_EQ(side, VW_BAD_STREAM);
        }
        VwCharToBlock(s);
    }
}

TEST(BlockRead, AHostCountAboveTheAskIsCutToIt) {
    struct Case {
        uint16_t wanted;
        uint32_t extra;
    };
    for (const Case c : {Case{10, 1}, Case{10, 100000}, Case{65535, 5000}, Case{0, 3}}) {
        OddHost h;
        h.extra = c.extra;
        std::vector<uint8_t> buf(c.wanted + 1, 0);
        uint16_t count = 7;
        EXPECT_EQ(VwBlockRead(h.handle(), buf.data(), c.wanted, &count), 0);
        EXPECT_EQ(count, c.wanted) << c.wanted << "+" << c.extra;
    }
}

// A host that asks, from inside SoChar, for the position (VwStreamTell and
// VwCharTell) and for the checkpoint (VwGetData) gets the values after the
// character it is given, as it would with no text run in progress.
struct Asking {
    VwCharStream *s = nullptr;
    DxProc *p = nullptr;
    struct Answer {
        int32_t ch;
        uint32_t savedPos, charTell;
        int16_t recCount;
        bool operator==(const Answer &) const = default;
    };
    std::vector<Answer> answers;

    static int32_t on_char(int32_t ch, VwUser u1, VwUser) {
        auto *a = reinterpret_cast<Asking *>(u1);
        VwStreamTell(a->s, a->p);
        DxSave cp{};
        VwGetData(&cp, a->p);
        a->answers.push_back({ch, cp.savedPos, VwCharTell(a->s), cp.recCount});
        return 0;
    }
};

std::ostream &operator<<(std::ostream &o, const Asking::Answer &a) {
    return o << "{'" << static_cast<char>(a.ch) << "' pos " << a.savedPos << " tell " << a.charTell
             << " rec " << a.recCount << "}";
}

TEST(InsideRoutine, PositionAndRecordCountAreThoseAfterTheCharacter) {
    struct Case {
        const char *what;
        bool gen30;
        size_t frameLen;  // record length (3.0) or line length (3.1); 0: none
    };
    const Case cases[] = {
        {"3.0, one record", true, 0},   {"3.0, records of 7", true, 7},
        {"3.0, records of 1", true, 1}, {"3.1, no line ends", false, 0},
        {"3.1, lines of 9", false, 9},
    };
    // Longer than the stream's buffer, so runs end at buffer bounds too.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes doc = c.gen30 ? dx30(text, c.frameLen) : dx31(text, c.frameLen);
        MemFile file(doc);
        Asking a;
        a.p = VwAllocProc();
        ASSERT_NE(a.p, nullptr);
        VwLocalUp(file.handle(), &a.s, a.p);
        ASSERT_NE(a.s, nullptr);
        VwSetUser(reinterpret_cast<VwUser>(&a), 0, a.p);
        VwSetSoRtn(SO_CHAR, reinterpret_cast<SoRtn>(&Asking::on_char), a.p);
        ASSERT_EQ(VwStreamOpen(a.s, 0, 0, nullptr, a.p), 0);
        EXPECT_EQ(VwStreamRead(a.s, a.p), 0);

        // Where content byte i lies, and the record count after it.
        std::vector<Asking::Answer> want;
        for (size_t i = 0; i < text.size(); ++i) {
            size_t at = kBodyStart + i;
            int16_t rec = 0;
            if (c.gen30) {
                const size_t len = c.frameLen == 0 ? text.size() : c.frameLen;
                at += 2 * (i / len + 1);
                const size_t thisLen = std::min(len, text.size() - i / len * len);
                rec = static_cast<int16_t>(thisLen - i % len - 1);
            } else if (c.frameLen != 0) {
                at += 2 * (i / c.frameLen);
            }
            const auto after = static_cast<uint32_t>(at + 1);
            want.push_back({static_cast<uint8_t>(text[i]), after, after, rec});
        }
        ASSERT_EQ(a.answers.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(a.answers[i], want[i]) << "character " << i;

        HostFile back = nullptr;
        VwLocalDown(a.s, &back, a.p);
        VwFreeProc(a.p);
    }
}

}  // namespace
