// Helpers shared by the decoder's end-to-end tests: documents of either
// generation from one content string, whole-document runs with the host's
// SoBreak answers chosen per test, and the numbers of a ruler record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/dx_doc.h"
#include "support/recorder.h"
#include "support/session.h"

namespace dxdec {

using dxt::Bytes;
using dxt::Lines;
using dxt::Session;

enum class Gen { Dx30, Dx31 };

inline const char *gen_name(Gen g) { return g == Gen::Dx30 ? "Dx30" : "Dx31"; }

// A document of the generation with this content.  `cut` cuts a DX 3.0 body
// into records of at most that many content bytes, and puts a line end
// after every `cut` content bytes of a DX 3.1 body (0: one record, no line
// end).
inline Bytes doc(Gen g, std::string_view content, size_t cut = 0) {
    return g == Gen::Dx30 ? dxt::dx30(content, cut) : dxt::dx31(content, cut);
}

// A DX 3.0 document with exactly these records (empty records included).
inline Bytes doc30_records(const std::vector<std::string> &records) {
    Bytes body;
    for (const std::string &r : records) {
        body.push_back(static_cast<uint8_t>(r.size() & 0xFF));
        body.push_back(static_cast<uint8_t>(r.size() >> 8));
        body.insert(body.end(), r.begin(), r.end());
    }
    return dxt::doc_raw(dxt::kMark30, body);
}

// A document with this raw body (framing written by the test).
inline Bytes doc_body(Gen g, const Bytes &body) {
    return dxt::doc_raw(g == Gen::Dx30 ? dxt::kMark30 : dxt::kMark31, body);
}

// A ruler number in its base-16 digits "0".."9", ":".."?".
inline std::string ruler_number(unsigned n) {
    static constexpr char kDigits[] = "0123456789:;<=>?";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[n % 16]);
        n /= 16;
    } while (n != 0);
    return out;
}

// Every call of a whole run, from open to the end of the document, with
// SoBreak answering `answer(kind, n)` (n counts the SoBreak calls from 1);
// the calls of each read call separately.
inline std::vector<Lines> run_calls(const Bytes &d,
                                    std::function<int32_t(int32_t, int)> answer = {},
                                    uint32_t hostChunk = UINT32_MAX) {
    Session s(d, dxt::SessionOptions{hostChunk, false});
    EXPECT_EQ(s.open(), 0);
    if (answer) s.rec.onBreak = answer;
    return s.read_to_end(1000);
}

// Every call of a whole run in which SoBreak answers 0 (one read call).
inline Lines run(const Bytes &d) { return dxt::flat(run_calls(d)); }

// A SoBreak that stops at every paragraph end.
inline int32_t stop_at_paragraphs(int32_t kind, int) { return kind == 1 ? 1 : 0; }

// Test cases print as their names in test lists and failure messages
// (each test file brings this into its own namespace with a using).
template <typename T>
requires requires(const T &t) { std::string_view(t.name); }
void PrintTo(const T &t, std::ostream *os) { *os << t.name; }

// Checks, at the end of a test, that the filter called no routine it never
// should and passed the user words back unchanged.
class DecoderTest : public ::testing::Test {
  protected:
    void SetUp() override { strays_ = dxt::Recorder::stray_calls(); }
    void TearDown() override {
        EXPECT_EQ(dxt::Recorder::stray_calls(), strays_)
            << "a routine the filter never calls was called, or with foreign user words";
    }

  private:
    int strays_ = 0;
};

}  // namespace dxdec
