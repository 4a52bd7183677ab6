// Checkpoints in their envelope, on the real module: one taken at a
// paragraph end resumes the rest in a fresh Document on the same bytes, and
// is refused with its reason in another document (another size, the same
// size with other content at either end), after a change of version or
// state size, cut short, or when it is no envelope at all.
#include "host/checkpoint_envelope.h"
#include "host/module.h"
#include "dxdoc.h"
#include "test_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dxtest::module;

// Keeps just the characters and breaks, as one string, so that two passes can be compared by their
// text. A paragraph end is "|" and other kinds of break are "#".
class Texts : public dxhost::Writer {
  public:
    std::string text;
    void on_char(int32_t ch) override { text += static_cast<char>(ch); }
    void on_break(int32_t kind, int32_t) override { text += kind == 1 ? "|" : "#"; }
};

// The paragraphs are numbered (a0, a1, a2 and so on), so a resume at the wrong place shows in the
// text. The body comes to 19890 bytes, well over twice 4 KiB, which leaves a middle part that
// neither end covers.
std::string body(char letter) {
    std::string b;
    for (int i = 0; i < 3000; ++i) b += std::string(1, letter) + std::to_string(i) + "|J";
    return b;
}

TEST(CheckpointEnvelope, ResumesItsOwnDocumentAndRefusesOthers) {
    REQUIRE_MODULE();
    dxtest::TempDir dir;
    const std::string bytes = dxtest::dx30(body('a'), 200);
    const std::string path = dir.file("a.dx", bytes);

    dxhost::Document doc(module());
    Texts w;
    ASSERT_TRUE(doc.open(path) && doc.start(w)) << doc.error();
    // Stops after 1000 of the 3000 paragraphs, with the checkpoint still to be taken at this
    // paragraph end.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(doc.step(), dxhost::Document::Step::Paragraph);
    const dxhost::DocumentPrint print = dxhost::print_of(doc);
    EXPECT_EQ(print.size, bytes.size());
    // A vector, because the cases below need altered, shortened and lengthened copies. The span
    // has a fixed extent, so the buffer must be exactly kEnvelopeSize bytes.
    std::vector<uint8_t> env(dxhost::kEnvelopeSize);
    ASSERT_TRUE(dxhost::sealed_checkpoint(
        doc, print, std::span<uint8_t, dxhost::kEnvelopeSize>(env.data(), env.size())));
    // Four letters, then the version as two bytes, low byte first: 01 00 is version 1.
    EXPECT_EQ(std::memcmp(env.data(), "DXCK\x01\x00", 6), 0);
    dxhost::Document::Checkpoint raw{};
    // No step lies between the two checkpoints, so both hold the same state and can be compared
    // byte by byte.
    ASSERT_TRUE(doc.checkpoint(raw));
    EXPECT_EQ(std::memcmp(env.data() + dxhost::kEnvelopeHeader, raw.data(), raw.size()), 0)
        << "the state is the module's bytes, unchanged";
    // From here the text holds only what follows the checkpoint, which is what a resumed document
    // must give.
    w.text.clear();
    while (doc.step() == dxhost::Document::Step::Paragraph) {
    }
    const std::string rest = w.text;

    // Opens the content as a new file in a fresh Document, tries the envelope there, and returns
    // the text read after the resume or "refused".
    auto resume_in = [&](const std::string &name, const std::string &content,
                         const std::vector<uint8_t> &e, std::string *why) {
        dxhost::Document other(module());
        Texts t;
        EXPECT_TRUE(other.open(dir.file(name, content)) && other.start(t)) << other.error();
        t.text.clear();
        // The print is taken from the newly opened document, to be held against the one sealed in
        // the envelope.
        const dxhost::Resumed r = dxhost::resume_sealed(other, dxhost::print_of(other), e, why);
        // Unmoved is a third result, expected in none of these cases, so it fails the test instead
        // of passing for a refusal.
        EXPECT_NE(r, dxhost::Resumed::Unmoved) << name << ": " << *why;
        const bool ok = r == dxhost::Resumed::Done;
        if (ok)
            while (other.step() == dxhost::Document::Step::Paragraph) {
            }
        return ok ? t.text : std::string("refused");
    };
    std::string why;
    // The copy has another name but the same bytes: the name plays no part in the match.
    EXPECT_EQ(resume_in("copy.dx", bytes, env, &why), rest) << why;

    std::string sameSizeHead = bytes, sameSizeTail = bytes, middle = bytes;
    // Flipping one bit keeps the size, so only the content can tell these documents from the
    // first.
    sameSizeHead[200] ^= 1;                // inside the first 4 KiB
    sameSizeTail[bytes.size() - 10] ^= 1;  // inside the last 4 KiB
    middle[bytes.size() / 2] ^= 1;         // between them: not seen, by design
    // Overwrites n bytes at an offset with v, low byte first: with(6, 500, 2) puts F4 at 6 and 01
    // at 7, since 500 is 0x01F4.
    auto with = [&](size_t at, uint64_t v, size_t n) {
        std::vector<uint8_t> e = env;
        for (size_t i = 0; i < n; ++i) e[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return e;
    };
    std::vector<uint8_t> cut(env.begin(), env.end() - 1), longer = env;
    longer.push_back(0);
    // The bare state without the envelope's header, so it doesn't begin with the expected letters.
    const std::vector<uint8_t> raw452(raw.begin(), raw.end());
    struct Case {
        const char *what;
        std::string content;
        std::vector<uint8_t> envelope;
        const char *reason;
    } cases[] = {
        {"another size", dxtest::dx30(body('b'), 200), env, "another document (of "},
        {"other bytes at the start", sameSizeHead, env, "of the same size, other content"},
        {"other bytes at the end", sameSizeTail, env, "of the same size, other content"},
        {"another version", bytes, with(4, 2, 2), "envelope version 2 (this one reads 1)"},
        {"another state size", bytes, with(6, 500, 2), "state is 500 bytes (this one's is 452)"},
        {"cut short", bytes, cut, "cut or extended"},
        {"extended", bytes, longer, "cut or extended"},
        {"the raw state", bytes, raw452, "not a checkpoint"},
    };
    for (const Case &c : cases) {
        // Cleared so that a reason left by the case before can't satisfy the search.
        why.clear();
        EXPECT_EQ(resume_in("other.dx", c.content, c.envelope, &why), "refused") << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    why.clear();
    // Only acceptance is checked. The flipped byte lies in the part still to be read, so the text
    // may differ from `rest`.
    EXPECT_NE(resume_in("middle.dx", middle, env, &why), "refused")
        << "a change between the first and last 4 KiB is not seen: " << why;
}

}  // namespace
