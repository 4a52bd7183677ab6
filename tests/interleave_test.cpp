// Instances are independent: read calls interleaved on two instances give
// each the calls of its own separate run, also when both read one host file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

const std::string kFirst =
    "|N5D4?E10CO{#one{\" two|J{'|I{&word|J|I{'|J|Ia|Ib c|J{+|Jcentred|J{)u{(|Jend";
const std::string kSecond = "|N2K6G3IO{%alpha|J{'beta|Jgamma|J{&|Ntab|I{+x{*|J{$last";

// The calls of each read call of a separate run, the host stopping at every
// paragraph end.
std::vector<Lines> separate(const Bytes &d, uint32_t chunk) {
    return run_calls(d, stop_at_paragraphs, chunk);
}

// Read calls on the sessions in the given pattern (indices into them) until
// every one has reached the end of its document.
std::vector<std::vector<Lines>> interleave(std::vector<Session *> sessions,
                                           const std::vector<size_t> &pattern) {
    std::vector<std::vector<Lines>> out(sessions.size());
    for (Session *s : sessions) EXPECT_EQ(s->open(), 0);
    for (int round = 0; round < 1000; ++round) {
        bool any = false;
        for (size_t i : pattern) {
            if (sessions[i]->rec.endBreaks > 0) continue;
            out[i].push_back(sessions[i]->read_call());
            any = true;
        }
        if (!any) break;
    }
    return out;
}

TEST_F(DecoderTest, Interleave_TwoDocumentsOfEachGeneration) {
    const Bytes a = doc(Gen::Dx30, kFirst, 5), b = doc(Gen::Dx31, kSecond, 4);
    const auto alone_a = separate(a, UINT32_MAX), alone_b = separate(b, UINT32_MAX);
    for (const std::vector<size_t> &pattern :
         std::vector<std::vector<size_t>>{{0, 1}, {1, 0}, {0, 0, 1}, {1, 1, 1, 0}}) {
        Session sa(a, dxt::SessionOptions{UINT32_MAX, true}),
            sb(b, dxt::SessionOptions{UINT32_MAX, true});
        auto got = interleave({&sa, &sb}, pattern);
        EXPECT_EQ(got[0], alone_a);
        EXPECT_EQ(got[1], alone_b);
    }
}

TEST_F(DecoderTest, Interleave_TwoInstancesOnOneHostFile) {
    // Each stream moves the shared host file back to its own place before
    // it reads; short host reads make them refill often.
    const Bytes d = doc(Gen::Dx30, kFirst + kSecond, 3);
    for (uint32_t chunk : {1u, 7u, 2048u}) {
        const auto alone = separate(d, chunk);
        Session first(d, dxt::SessionOptions{chunk, true});
        Session second(first.file(), dxt::SessionOptions{chunk, true});
        auto got = interleave({&first, &second}, {0, 1, 1});
        EXPECT_EQ(got[0], alone) << "host reads of " << chunk;
        EXPECT_EQ(got[1], alone) << "host reads of " << chunk;
    }
}

TEST_F(DecoderTest, Interleave_SameDocumentOneCallBehind) {
    // The second instance follows the first one call behind, on its own
    // copy of the document, with its own modes and attributes in force.
    const Bytes d = doc(Gen::Dx31, kFirst, 6);
    const auto alone = separate(d, UINT32_MAX);
    Session lead(d, dxt::SessionOptions{UINT32_MAX, true}), follow(d, dxt::SessionOptions{7, true});
    ASSERT_EQ(lead.open(), 0);
    ASSERT_EQ(follow.open(), 0);
    std::vector<Lines> gotLead, gotFollow;
    gotLead.push_back(lead.read_call());
    while (follow.rec.endBreaks == 0 && gotFollow.size() < 1000) {
        if (lead.rec.endBreaks == 0) gotLead.push_back(lead.read_call());
        gotFollow.push_back(follow.read_call());
    }
    EXPECT_EQ(gotLead, alone);
    EXPECT_EQ(gotFollow, alone);
}

}  // namespace
}  // namespace dxdec
