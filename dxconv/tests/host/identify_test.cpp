// The host's rule for what is a DX document: evidence from what the module
// reads, whatever the header holds.
#include "dxdoc.h"
#include "host/identify.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>

using dxtest::dx30;
using dxtest::dx31;
using dxtest::header;
using dxtest::TempDir;

namespace {

// The size is passed apart from the pointer, so zero bytes inside a test document count as content
// and don't end it.
dxhost::Identity of(const std::string &bytes) {
    return dxhost::identify(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// Low byte first: 300 becomes 0x2C 0x01. The braces build a string of exactly two characters, so
// le16(0) is two zero bytes and not an empty string. Only values up to 65535 survive.
std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Headers of the kinds writing programs leave in the 117 bytes the module
// never reads.
std::vector<std::pair<std::string, std::string>> headers() {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // header comes back identical on the next run.
    std::mt19937 rng(20);
    std::string printable(117, ' '), binary(117, '\0');
    for (char &c : printable) c = static_cast<char>(0x20 + rng() % 95);
    for (char &c : binary) c = static_cast<char>(rng() % 256);
    // Padded to exactly 117 bytes like the others: with_header swaps the block in place, and
    // another length would shift the body away from byte 118.
    std::string fields = "QUARTERLY REPORT    J. SMITH  1987-03-12 14:02 0042 00017 DRAFT";
    fields.resize(117, ' ');
    std::string png = "PNG\r\n\x1a\n";  // after a mark of 0x89: a PNG signature
    png.resize(117, '\0');
    return {{"zeros", std::string(117, '\0')},
            {"spaces", std::string(117, ' ')},
            {"fields", fields},
            {"random printable", printable},
            {"random binary", binary},
            {"a picture's signature", png}};
}

// Keeps byte 0, the mark, and everything from byte 118 on. The document must not be empty, since
// replace throws when its start lies past the end.
std::string with_header(std::string doc, const std::string &rest) {
    return doc.replace(1, 117, rest);
}

TEST(Identify, TheHeaderNeverDecides) {
    // Holds neither "|" nor "{", so a "dx" verdict for this body has to come from the chaining of
    // its records and not from control sequences.
    std::string plain;
    while (plain.size() < 6000) plain += "Plain words in records of their own. ";
    // Each body is paired with each header below, and its verdict must stay the same throughout;
    // "what" serves only the failure messages.
    struct Body {
        const char *what;
        std::string doc;
        const char *verdict;
    } bodies[] = {
        {"3.0 records", dx30("{#Dear Sir,{\"|JThank you.|J|Iend\xff\xff", 16), "dx"},
        {"3.1 lines", dx31("|N5D4?EO|JDear Sir,\r\n|JThank you.|J\r\n"), "dx"},
        {"3.0 plain text in chained records", dx30(plain, 256), "dx"},
        {"3.0 header only", header(0x74), "dx"},
        {"3.1 header only", header('T'), "dx"},
        {"3.0 cut short", header(0x74) + le16(300) + "abc|Jdef", "damaged"},
        {"3.1 cut inside a line end", dx31("Text|J\r\nmore|J\r"), "damaged"},
        {"3.1 text after the marker", dx31("Text|J\xff\xffhidden"), "damaged"},
        {"3.1 zero-filled", std::string(4096, '\0'), "not-dx"},
        {"LF text", dx31("Lines of text\nthat end\nin line feeds\n"), "not-dx"},
    };
    for (const Body &b : bodies) {
        for (const auto &[kind, rest] : headers()) {
            const std::string doc = b.doc.size() >= 118 ? with_header(b.doc, rest) : b.doc;
            // With 0x89 in front, the seven header bytes complete the eight-byte PNG signature,
            // and even that must not sway the verdict. Bodies marked 0x74 are left out because
            // that mark is what has them read as 3.0; replacing it would change how the body is
            // judged, not just its header.
            if (kind == "a picture's signature" && doc[0] != 0x74) {
                std::string d = doc;
                d[0] = '\x89';
                EXPECT_STREQ(of(d).verdict(), b.verdict) << b.what << ", mark 0x89 and " << kind;
            }
            const dxhost::Identity id = of(doc);
            EXPECT_STREQ(id.verdict(), b.verdict) << b.what << ", " << kind << ": " << id.reason;
        }
    }
}

TEST(Identify, DocumentsAndDamagedDocuments) {
    // Damage is the exact reason expected, and empty means a whole document. Offsets count from
    // the start of the file, and a record length leaves out its own two bytes: 32768 less the 103
    // bytes present gives 32665 missing, and a first record of 2 + 5 bytes at 118 puts the next
    // length at 125. The literal after the end marker is split because "A" would otherwise be read
    // as part of the hex escape.
    struct Case {
        const char *what;
        std::string bytes;
        const char *generation;
        const char *damage;
    } cases[] = {
        {"3.0 records", dx30("Hello|J"), "3.0", ""},
        {"3.1 lines", dx31("Hello\r\n|J"), "3.1", ""},
        {"3.1 mark 0x00", header(0x00) + "x|J", "3.1", ""},
        {"3.1 mark 0xFF", header(0xFF) + "x|J", "3.1", ""},
        {"3.1 line end and filler after the marker",
         dx31("End|J\xff\xff\r\n" + std::string(200, '\0')), "3.1", ""},
        {"3.0 one byte of a length", header(0x74) + "\x05", "3.0",
         "cut short inside a record length at byte 118"},
        {"3.0 record of 32768 cut short",
         header(0x74) + le16(32768) + "a|J" + std::string(100, 'a'), "3.0",
         "cut short inside a record at byte 118 (32665 bytes missing)"},
        {"3.0 bad length after the first record", dx30("abc|J") + le16(0) + "x", "3.0",
         "broken record framing: a record length of 0 at byte 125"},
        // A flipped bit in the first length: damage, not another kind of file.
        {"3.0 overlong first record", header(0x74) + le16(40000) + "abc|Jmore text|J", "3.0",
         "broken record framing: a record length of 40000 at byte 118"},
        {"3.1 text after the marker",
         dx31("Text|J\xff\xff"
              "After.|J"),
         "3.1", "8 bytes of text and controls after the end marker"},
    };
    for (const Case &c : cases) {
        dxhost::Identity id = of(c.bytes);
        EXPECT_TRUE(id.dx) << c.what << ": " << id.reason;
        // A damaged file is still a DX document: dx stays true and only this flag and the reason
        // change.
        EXPECT_EQ(id.damaged, *c.damage != 0) << c.what;
        EXPECT_EQ(id.generation, c.generation) << c.what;
        EXPECT_EQ(id.formatName,
                  std::string(c.generation) == "3.0" ? "DEC DX 3.0 and below" : "DEC DX 3.1")
            << c.what;
        EXPECT_EQ(id.reason, c.damage) << c.what;
    }
}

TEST(Identify, RefusalsSayWhy) {
    std::string text = "This is a plain text file of words and lines.\n";
    while (text.size() < 600) text += text;
    std::string crlf = "A text file of a system that ends lines in CR LF\r\n";
    while (crlf.size() < 600) crlf += crlf;
    // The loop over the literal also visits its closing zero, so every copy of the text ends in
    // two extra zero bytes.
    std::string utf16;
    for (char ch : "Text in UTF-16, two bytes to a character, lines ended by CR LF.\r\n")
        utf16 += std::string{ch, '\0'};
    while (utf16.size() < 1000) utf16 += utf16;
    std::mt19937 rng(7);
    std::string noise(3000, '\0');
    for (char &ch : noise) ch = static_cast<char>(rng() % 256);
    // Keeps the first byte from being 0x74, so the noise isn't taken for a 3.0 document whose
    // records should chain.
    noise[0] = 'X';
    // The same text is refused for different reasons depending on whether it starts with "t", the
    // 3.0 mark. In the table, the first row and 107 of the spaces fill the header (11 + 107 =
    // 118), so the later rows are what gets judged; they even contain "|J", which alone is not
    // enough.
    struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"empty", "", "empty file"},
        {"short", "t" + std::string(50, '\0'), "shorter than the 118-byte header"},
        {"one byte short of the header", header(0x74).substr(0, 117),
         "shorter than the 118-byte header"},
        {"3.1 zero-filled", std::string(4096, '\0'), "its body is zero bytes"},
        {"3.0 zero-filled", "t" + std::string(4095, '\0'), "its body is zero bytes"},
        {"LF text", text, "its lines end in a line feed alone, not in a byte 13 and one more"},
        {"LF text starting with t", "t" + text,
         "no DX control sequence in its body, and no records that chain"},
        {"CR LF text", crlf, "lines of text with no DX control sequence (a text file)"},
        {"UTF-16 text", "\xff\xfe" + utf16, "its body holds binary data"},
        {"noise", noise, "its body holds binary data"},
        {"pipes of a table",
         "| a | b |\r\n" + std::string(120, ' ') + "| one | two |\r\n|x|y|J|\r\n" +
             "| c | d |\r\n| e | f |\r\n| g | h |\r\n",
         "its \"|\" and \"{\" bytes are not DX controls"},
    };
    for (const Case &c : cases) {
        dxhost::Identity id = of(c.bytes);
        EXPECT_FALSE(id.dx) << c.what;
        EXPECT_EQ(id.reason, c.reason) << c.what;
        EXPECT_EQ(id.generation, "") << c.what;
        // These refusals come from the content; osError is kept for files the system could not
        // open or read.
        EXPECT_EQ(id.osError, 0) << c.what;
    }
}

TEST(Identify, LooksNoFurtherThanItsHead) {
    // Whatever follows the first kIdentifyBytes cannot change the answer,
    // and a record running past them is not cut short.
    std::string doc = dx30(std::string(8000, 'a') + "|J", 3000);
    // The document must be at least kIdentifyBytes long, because that size is passed without
    // regard to the string's own.
    dxhost::Identity head =
        dxhost::identify(reinterpret_cast<const uint8_t *>(doc.data()), dxhost::kIdentifyBytes);
    EXPECT_TRUE(head.dx) << head.reason;
    EXPECT_FALSE(head.damaged) << head.reason;
    // The zeros would break the record chain if they were looked at, so an unchanged "dx" shows
    // that they were not.
    doc.replace(dxhost::kIdentifyBytes, std::string::npos, std::string(5000, '\0'));
    EXPECT_STREQ(
        dxhost::identify(reinterpret_cast<const uint8_t *>(doc.data()), dxhost::kIdentifyBytes)
            .verdict(),
        "dx");
}

TEST(Identify, Files) {
    TempDir dir;
    std::string doc = dir.file("a.dx", dx31("Hi|J"));
    dxhost::Identity id = dxhost::identify_file(doc);
    EXPECT_TRUE(id.dx);
    EXPECT_EQ(id.generation, "3.1");

    id = dxhost::identify_file(dir.path() + "/missing.dx");
    EXPECT_FALSE(id.dx);
    EXPECT_EQ(id.osError, ENOENT);
    EXPECT_EQ(id.reason, std::strerror(ENOENT));

    id = dxhost::identify_file(dir.path());
    EXPECT_FALSE(id.dx);
    EXPECT_EQ(id.osError, EISDIR);

    // A FIFO nobody writes to: the open does not wait for a writer, and the
    // read sees an empty stream.
    std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    id = dxhost::identify_file(fifo);
    EXPECT_FALSE(id.dx);
    EXPECT_EQ(id.reason, "empty file");

    // A device of zeros: its first bytes decide.
    id = dxhost::identify_file("/dev/zero");
    // This device never ends, so the test finishes only because identify_file stops after a
    // bounded read.
    EXPECT_FALSE(id.dx);
    EXPECT_EQ(id.reason, "its body is zero bytes");
}

}  // namespace
