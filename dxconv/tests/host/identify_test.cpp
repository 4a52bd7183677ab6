// The host's rule for what is a DX document.
#include "dxdoc.h"
#include "host/identify.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using dxtest::dx30;
using dxtest::dx31;
using dxtest::header;
using dxtest::TempDir;

namespace {

dxhost::Identity of(const std::string &bytes) {
    return dxhost::identify(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

TEST(Identify, DocumentsOfBothGenerationsAndTheirEdges) {
    struct Case {
        const char *what;
        std::string bytes;
        const char *generation;
    } cases[] = {
        {"3.0 records", dx30("Hello|J"), "3.0"},
        {"3.1 lines", dx31("Hello\r\n|J"), "3.1"},
        {"3.0 header only", header(0x74), "3.0"},
        {"3.1 header only", header('T'), "3.1"},
        {"3.1 mark 0x00", header(0x00) + "x", "3.1"},
        {"3.1 mark 0xFF", header(0xFF) + "x", "3.1"},
        {"3.0 one byte of a length", header(0x74) + "\x05", "3.0"},
        {"3.0 record of 32768", header(0x74) + le16(32768) + std::string(100, 'a'), "3.0"},
        {"3.0 record cut short", header(0x74) + le16(300) + "abc", "3.0"},
        {"3.0 bad length after the first record", dx30("abc") + le16(0) + "x", "3.0"},
    };
    for (const Case &c : cases) {
        dxhost::Identity id = of(c.bytes);
        EXPECT_TRUE(id.dx) << c.what << ": " << id.reason;
        EXPECT_EQ(id.generation, c.generation) << c.what;
        EXPECT_EQ(id.formatName,
                  std::string(c.generation) == "3.0" ? "DEC DX 3.0 and below" : "DEC DX 3.1")
            << c.what;
        EXPECT_EQ(id.reason, "") << c.what;
    }
}

TEST(Identify, RefusalsSayWhy) {
    std::string png = "\x89PNG\r\n\x1a\n" + std::string(200, '\x11');
    std::string text = "This is a plain text file, with words and lines.\n";
    while (text.size() < 600) text += text;
    std::string elf =
        "\x7f"
        "ELF\x02\x01\x01" +
        std::string(300, '\0');
    elf[40] = 0x40;
    std::string dirty = header(0x74) + le16(3) + "abc";
    dirty[117] = 1;
    struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"empty", "", "empty file"},
        {"short", "t" + std::string(50, '\0'), "shorter than the 118-byte header"},
        {"one byte short of the header", header(0x74).substr(0, 117),
         "shorter than the 118-byte header"},
        {"PNG", png, "header bytes are not zero"},
        {"text", text, "header bytes are not zero"},
        {"text starting with t", "t" + text, "header bytes are not zero"},
        {"program", elf, "header bytes are not zero"},
        {"last header byte", dirty, "header bytes are not zero"},
        {"3.0 zero-length first record", header(0x74) + le16(0) + "abc",
         "first record length 0 is out of range"},
        {"3.0 overlong first record", header(0x74) + le16(40000) + "abc",
         "first record length 40000 is out of range"},
    };
    for (const Case &c : cases) {
        dxhost::Identity id = of(c.bytes);
        EXPECT_FALSE(id.dx) << c.what;
        EXPECT_EQ(id.reason, c.reason) << c.what;
        EXPECT_EQ(id.generation, "") << c.what;
        EXPECT_EQ(id.osError, 0) << c.what;
    }
}

TEST(Identify, LooksNoFurtherThanItsHead) {
    // Whatever follows the first kIdentifyBytes cannot change the answer.
    std::string doc = dx30(std::string(8000, 'a'), 256);
    dxhost::Identity whole = of(doc);
    dxhost::Identity head =
        dxhost::identify(reinterpret_cast<const uint8_t *>(doc.data()), dxhost::kIdentifyBytes);
    EXPECT_TRUE(whole.dx);
    EXPECT_TRUE(head.dx);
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
}

}  // namespace
