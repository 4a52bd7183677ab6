// Regression tests from fuzz reproducers: each case is the smallest form of
// an input that once made the module misbehave, with the calls it must make.
// The raw reproducers are kept in fuzz/regress/ and replayed by fuzz_replay_*.
#include <gtest/gtest.h>

#include "support/dx_doc.h"
#include "support/session.h"

namespace dxt {
namespace {

// Found by fuzz_framing (fuzz/regress/framing/resend-without-ruler): a
// paragraph end after an indent tab sends the ruler's indents again at a
// later paragraph end, but a document that has met no ruler has none to
// send.  The module read the document's header from position 0 as a ruler
// and sent its letters as layout (alignments, tab stops, indents in the
// millions of twips), different for every record framing.
struct NoRulerCase {
    const char *name;
    const char *content;
    Lines calls;
};

TEST(Regress, NoRulerMetMeansNothingIsSentAgain) {
    const NoRulerCase cases[] = {
        {"indent tab, then a paragraph without one", "|I{'|Ia|Jb|J",
         seq(so::special(1), so::indents(0, 0, 0), so::text("a"), so::brk(1), so::text("b"),
             so::brk(1), so::brk(2))},
        {"the same in the joining mode", "{'|Ia-{&|Jb-|J",
         seq(so::indents(0, 0, 0), so::text("a-"), so::brk(1), so::text("b-"), so::brk(1),
             so::brk(2))},
    };
    for (const NoRulerCase &k : cases) {
        for (const Bytes &doc : {dx30(k.content), dx30(k.content, 1), dx31(k.content, 3)}) {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(flat(decode(doc)), k.calls);
            // Stopping at every paragraph end starts a new call each time, and
            // a call start re-sends only a ruler that has been met.
            EXPECT_EQ(flat(decode(doc, {UINT32_MAX, true})), k.calls);
        }
    }
}

// Found by fuzz_document (a checkpoint with corrupted bytes): a checkpoint
// whose position the host cannot move to.  VwStreamSeek says -1, and a host
// that reads on all the same used to get the same paragraph at every call,
// for ever: each call's ruler re-read moved the host back to the ruler, and
// the refill, unable to move on to the stream's position, read where the
// host stood.  A refill that cannot reach its place reads nothing.
TEST(Regress, UnreachableCheckpointPositionEndsTheDocument) {
    std::string content = "|N5DOone|J";
    for (int i = 0; i < 400; ++i) content += "p" + std::to_string(i) + "|J";
    for (const Bytes &doc : {dx30(content), dx31(content, 50)}) {
        Session s(doc, {UINT32_MAX, true});
        ASSERT_EQ(s.open(), 0);
        s.read_call();
        DxSave cp = s.checkpoint();
        cp.savedPos = 0x80000000u;  // a move the host refuses
        EXPECT_EQ(s.restore(cp), -1);
        for (int call = 0; call < 3; ++call) {
            const Lines lines = s.read_call();
            EXPECT_EQ(text_of(lines), "")
                << "call " << call << " delivered text from another place";
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), so::brk(2)) << "call " << call;
        }
    }
}

}  // namespace
}  // namespace dxt
