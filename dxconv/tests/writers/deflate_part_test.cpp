// The body part of DOCX and ODT, deflated on several threads as it is
// written: inflated again it is the bytes written, in order, with their
// CRC, however the writes fall on the pieces and wherever two parts join.
#ifdef DXWRITERS_HAVE_ZIP
#include "writers/deflate_part.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

using dxconv::DeflatedPart;

// Markup-like bytes: repeated tags with numbers and words that vary.
std::string markup(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < n) {
        out += "<w:p><w:r><w:t>";
        for (int i = rng() % 12; i >= 0; --i) out += std::to_string(rng() % 100000) + ' ';
        out += "</w:t></w:r></w:p>";
    }
    out.resize(n);
    return out;
}

std::string read_all(std::FILE *f) {
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

std::string inflate_raw(const std::string &deflated, bool *whole) {
    z_stream z{};
    inflateInit2(&z, -15);
    std::string out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    int rc = Z_OK;
    char buf[65536];
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    *whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

uint32_t crc_of(const std::string &s) {
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef *>(s.data()), s.size()));
}

struct Case {
    size_t head, body;  // bytes of the part and of a part appended to it
    size_t write;       // bytes a write
};

TEST(DeflatedPart, InflatesToTheBytesWrittenWithTheirCrc) {
    const size_t piece = DeflatedPart::kPieceBytes;
    const Case cases[] = {
        {0, 0, 1},                        // nothing at all
        {100, 0, 7},                      // less than a piece, inline
        {piece, 0, piece},                // exactly one piece
        {5 * piece + 3, 0, 4093},         // several pieces on the threads
        {300, 3 * piece + 11, 65536},     // a small head joined to a big body (ODT)
        {2 * piece + 1, piece - 1, 777},  // two big parts joined
    };
    for (const Case &c : cases) {
        const std::string head = markup(c.head, 1), body = markup(c.body, 2);
        DeflatedPart part, tail;
        for (size_t at = 0; at < head.size(); at += c.write) part.write(head.substr(at, c.write));
        for (size_t at = 0; at < body.size(); at += c.write) tail.write(body.substr(at, c.write));
        if (c.body) part.append(tail);
        DeflatedPart::Finished f = part.finish();
        ASSERT_NE(f.file, nullptr) << part.error();
        const std::string deflated = read_all(f.file);
        std::fclose(f.file);
        bool whole = false;
        const std::string back = inflate_raw(deflated, &whole);
        const std::string want = head + body;
        EXPECT_TRUE(whole) << c.head << "+" << c.body;
        EXPECT_TRUE(back == want) << c.head << "+" << c.body << ": " << back.size()
                                  << " bytes back";
        EXPECT_EQ(f.size, want.size());
        EXPECT_EQ(f.deflatedSize, deflated.size());
        EXPECT_EQ(f.crc, crc_of(want));
    }
}

TEST(DeflatedPart, AnUnusableTemporaryFolderFailsThePart) {
    const char *old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/dxconv-test", 1);
    DeflatedPart part;
    part.write(markup(3 * DeflatedPart::kPieceBytes, 3));
    DeflatedPart::Finished f = part.finish();
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(f.file, nullptr);
    EXPECT_NE(part.error().find("No such file"), std::string::npos) << part.error();
}

}  // namespace
#endif
