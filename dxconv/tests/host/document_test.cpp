// The host layer driving the real module, loaded at run time.
#include "dxdoc.h"
#include "host/document.h"
#include "host/module.h"
#include "host/tee_writer.h"
#include "test_module.h"
#include "writers/trace_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using dxtest::dx30;
using dxtest::dx31;
using dxtest::module;
using dxtest::TempDir;

namespace {

std::string trace(const std::string &path, std::string *error = nullptr) {
    dxhost::Document doc(module());
    std::ostringstream out;
    dxconv::TraceWriter w(out);
    if (!doc.open(path) || !doc.decode(w)) {
        if (error) *error = doc.error();
        return "failed: " + doc.error();
    }
    return out.str();
}

// An ASCII character's trace line.
std::string ch(char c) {
    return "{\"call\":\"SoChar\",\"ch\":" + std::to_string(static_cast<unsigned char>(c)) +
           ",\"text\":\"" + std::string(1, c) + "\"}\n";
}
const std::string kSection = "{\"call\":\"SoSection\",\"section\":0}\n";
const std::string kPara = "{\"call\":\"SoBreak\",\"kind\":1,\"flags\":0}\n";
const std::string kEnd = "{\"call\":\"SoBreak\",\"kind\":2,\"flags\":0}\n";

}  // namespace

TEST(Module, LoadFailuresSayWhy) {
    dxhost::Module m;
    EXPECT_FALSE(m.load("/nonexistent/libdxfilter.so"));
    EXPECT_NE(m.error().find("/nonexistent/libdxfilter.so"), std::string::npos);
    EXPECT_FALSE(m.load("libm.so.6"));  // a library, but no filter module
    EXPECT_NE(m.error().find("no VwGetRtns"), std::string::npos) << m.error();
    EXPECT_FALSE(m.loaded());
}

TEST(Document, DecodesBothGenerationsIntoTheWriter) {
    REQUIRE_MODULE();
    TempDir dir;
    // One record boundary falls inside a word, the other between paragraphs.
    std::string a = dir.file("a.dx", dx30("Hi|Jyou", 3));
    std::string b = dir.file("b.dx", dx31("Hi|J\r\nyou"));
    const std::string expected =
        kSection + ch('H') + ch('i') + kPara + ch('y') + ch('o') + ch('u') + kEnd;
    EXPECT_EQ(trace(a), expected);
    EXPECT_EQ(trace(b), expected);

    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(a));
    EXPECT_EQ(doc.info().generation, "3.0");
    EXPECT_EQ(doc.info().formatName, "DEC DX 3.0 and below");
    EXPECT_EQ(doc.info().baseName, "a.dx");
    ASSERT_TRUE(doc.open(b));
    EXPECT_EQ(doc.info().generation, "3.1");
    EXPECT_EQ(doc.info().formatName, "DEC DX 3.1");
}

TEST(Document, EmptyAndMissingFilesDoNotOpen) {
    REQUIRE_MODULE();
    TempDir dir;
    dxhost::Document doc(module());
    EXPECT_FALSE(doc.open(dir.file("empty.dx", "")));
    EXPECT_EQ(doc.error(), "not a DX document (empty file)");
    doc.set_force(true);
    EXPECT_FALSE(doc.open(dir.file("empty.dx", "")));
    EXPECT_EQ(doc.error(), "empty document");
    EXPECT_FALSE(doc.open(dir.path() + "/missing.dx"));
    EXPECT_EQ(doc.error(), "No such file or directory");
    // A header alone is a document with nothing in it.
    EXPECT_EQ(trace(dir.file("bare.dx", dx31(""))), kSection + kEnd);
}

TEST(Document, ReadErrorDuringDecodingIsReported) {
    REQUIRE_MODULE();
    TempDir dir;
    // More than the host file's first window, so that decoding reads the
    // file again after the open.
    std::string body;
    while (body.size() < 3 * dxhost::FdFile::kReadAhead) body += "word |J";
    std::string path = dir.file("big.dx", dx31(body));
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(dxhost::FdFile::adopt(dxhost::UniqueFd(fd), dir.path()), path));
    // From now on the descriptor reads nothing but errors.
    int broken = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(broken, 0);
    ASSERT_EQ(::dup2(broken, fd), fd);
    ::close(broken);

    std::ostringstream out;
    dxconv::TraceWriter w(out);
    EXPECT_FALSE(doc.decode(w));
    EXPECT_EQ(doc.error(), "read error: Bad file descriptor");
    // What was buffered came through, and the document was ended.
    EXPECT_NE(out.str().find(ch('w') + ch('o')), std::string::npos);
    EXPECT_EQ(out.str().substr(out.str().size() - kEnd.size()), kEnd);
}

// "name" and the numbers, as one entry of a CallLog.  (Appended piece by
// piece: g++ 12 at -O3 warns falsely on a chain of +.)
std::string entry(const char *name, int32_t a, int32_t b = -1) {
    std::string e = name;
    e += std::to_string(a);
    if (b >= 0) {
        e += ',';
        e += std::to_string(b);
    }
    return e;
}

// Every call as one entry, each character on its own, whether the
// characters came one at a time or in runs.
class CallLog : public dxhost::Writer {
  public:
    explicit CallLog(bool takesRuns) : takesRuns_(takesRuns) {}
    std::vector<std::string> calls;
    size_t longestRun = 0;

    void on_char(int32_t ch) override { calls.push_back(entry("c", ch)); }
    void on_text(const uint8_t *codes, size_t n) override {
        if (!takesRuns_) return Writer::on_text(codes, n);
        longestRun = std::max(longestRun, n);
        for (size_t i = 0; i < n; ++i) calls.push_back(entry("c", codes[i]));
    }
    void on_special(int32_t code, int32_t) override { calls.push_back(entry("special", code)); }
    void on_attr(int32_t attr, int32_t on) override { calls.push_back(entry("attr", attr, on)); }
    void on_indents(int32_t, int32_t, int32_t) override { calls.push_back("indents"); }
    void on_tab(const SoTabStop &) override { calls.push_back("tab"); }
    void on_break(int32_t kind, int32_t) override { calls.push_back(entry("break", kind)); }
    void on_section(int32_t) override { calls.push_back("section"); }
    void end() override { calls.push_back("end"); }

  private:
    bool takesRuns_;
};

TEST(Document, ATeeHandsEveryCallToBothWriters) {
    REQUIRE_MODULE();
    TempDir dir;
    const std::string path = dir.file(
        "a.dx", dx30("|N5D4?E10C20COHi {#bold{\"|Ia|Ltext|J{'x|Jy{)|L{(horizontal_pitch 6|Lz|J"));
    const std::string alone = trace(path);
    std::ostringstream first, second;
    dxconv::TraceWriter a(first), b(second);
    dxhost::TeeWriter tee(a, &b);
    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(path) && doc.decode(tee)) << doc.error();
    EXPECT_EQ(first.str(), alone);
    EXPECT_EQ(second.str(), alone);
    for (const char *call : {"SoTab\"", "SoMargins", "SoIndents", "SoAttr", "SoSpecial", "SoPitch",
                             "SoSpacing", "SoAlign", "SoSection", "SoBreak"})
        EXPECT_NE(alone.find(call), std::string::npos) << call << " is not in the document";
}

TEST(Document, TextInRunsKeepsItsPlaceAmongTheOtherCalls) {
    REQUIRE_MODULE();
    TempDir dir;
    // Tabs and paragraph ends between words, and one paragraph longer than
    // the host gathers at once.
    std::string body = "Name|IPrice|J|J";
    for (int i = 0; i < 1500; ++i) {
        body += "word";
        body += static_cast<char>('0' + i % 10);
        body += ' ';
    }
    body += "|Jlast|Iword";
    for (const std::string &doc : {dx30(body, 100), dx31(body)}) {
        std::string path = dir.file("d.dx", doc);
        CallLog single(false), runs(true);
        for (CallLog *w : {&single, &runs}) {
            dxhost::Document d(module());
            ASSERT_TRUE(d.open(path)) << d.error();
            ASSERT_TRUE(d.decode(*w)) << d.error();
        }
        EXPECT_EQ(runs.calls, single.calls);
        EXPECT_GT(runs.longestRun, 1u);  // characters did come in runs
        ASSERT_GE(single.calls.size(), 4u);
        EXPECT_EQ(single.calls[1], "c78");  // 'N', after the section
        EXPECT_EQ(single.calls.back(), "end");
    }
}

TEST(Document, InstancesOnThreadsAreIndependent) {
    REQUIRE_MODULE();
    TempDir dir;
    std::vector<std::string> paths, expected;
    for (int i = 0; i < 8; ++i) {
        std::string body;
        for (int p = 0; p <= i * 40; ++p) {
            // Appended piece by piece: g++ 12 at -O3 warns falsely on a chain of +.
            body += static_cast<char>('a' + i);
            body += std::to_string(p);
            body += "|J";
        }
        paths.push_back(
            dir.file("d" + std::to_string(i) + ".dx", i % 2 ? dx30(body, 5 + i) : dx31(body)));
        expected.push_back(trace(paths.back()));
    }
    std::vector<std::string> got(paths.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < paths.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = expected[i];
            for (int round = 0; round < 5 && got[i] == expected[i]; ++round)
                got[i] = trace(paths[i]);
        });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(got[i], expected[i]) << paths[i];
}

TEST(Document, RefusesWhatIsNotADxDocumentUnlessForced) {
    REQUIRE_MODULE();
    TempDir dir;
    std::string text = dir.file("notes.txt", std::string(200, 'w'));
    dxhost::Document doc(module());
    EXPECT_FALSE(doc.open(text));
    EXPECT_EQ(doc.error(),
              "not a DX document (lines of text with no DX control sequence (a text file))");
    doc.set_force(true);
    EXPECT_TRUE(doc.open(text)) << doc.error();
    EXPECT_EQ(doc.info().generation, "3.1");
}

TEST(Document, WorkPastTheBoundStopsTheDocument) {
    REQUIRE_MODULE();
    TempDir dir;
    // A 99-stop ruler before many one-letter paragraphs: the stops go to the
    // host again at every paragraph, about 33 routine calls per byte.
    std::string body = "|N";
    for (int stop = 1; stop <= 99; ++stop) body += std::to_string(stop) + "C";
    body += "O";
    for (int i = 0; i < 100000; ++i) body += "x|J";
    std::string path = dir.file("costly.dx", dx30(body, 256));
    constexpr double kLow = 8;
    struct Case {
        double amplification;
        bool stopped;
    } cases[] = {{kLow, true},
                 {dxhost::DecodeLimits::kDefaultAmplification, false},
                 // Far past 2^64 / the size: the bound saturates, never wraps.
                 {1e19, false},
                 {1e300, false}};
    for (const Case &c : cases) {
        dxhost::Document doc(module());
        dxhost::DecodeLimits limits;
        limits.amplification = c.amplification;
        doc.set_limits(limits);
        ASSERT_TRUE(doc.open(path)) << doc.error();
        std::ostringstream out;
        dxconv::TraceWriter w(out);
        EXPECT_EQ(doc.decode(w), !c.stopped) << c.amplification;
        EXPECT_EQ(doc.too_costly(), c.stopped) << c.amplification;
        if (c.stopped) {
            EXPECT_EQ(doc.error().rfind("too costly to decode (", 0), 0u) << doc.error();
            EXPECT_LE(doc.work(), limits.work_for(doc.info().size) + 2 * 65536);
        } else {
            // The whole document took more than the low bound allows.
            dxhost::DecodeLimits low;
            low.amplification = kLow;
            EXPECT_GT(doc.work(), low.work_for(doc.info().size));
        }

        // Read a paragraph at a time (a viewer's or an index's pass), the
        // same bound holds.
        dxhost::Document stepped(module());
        stepped.set_limits(limits);
        ASSERT_TRUE(stepped.open(path)) << stepped.error();
        std::ostringstream steppedOut;
        dxconv::TraceWriter sw(steppedOut);
        ASSERT_TRUE(stepped.start(sw));
        dxhost::Document::Step step;
        while ((step = stepped.step()) == dxhost::Document::Step::Paragraph) {
        }
        stepped.finish();
        EXPECT_EQ(step, c.stopped ? dxhost::Document::Step::Failed : dxhost::Document::Step::End)
            << c.amplification << ": " << stepped.error();
        EXPECT_EQ(stepped.too_costly(), c.stopped) << c.amplification;
        EXPECT_EQ(stepped.error(), doc.error()) << c.amplification;
        if (c.stopped) {
            EXPECT_LE(stepped.work(), limits.work_for(stepped.info().size) + 2 * 65536);
            EXPECT_EQ(stepped.step(), dxhost::Document::Step::Failed);  // and stays there
        }
    }
}

TEST(Document, DamageIsListedAndTheConversionKept) {
    REQUIRE_MODULE();
    TempDir dir;
    const std::string body = "Some text|Jmore|J";
    const std::string nul(1, '\0');
    // A record whose length promises more than the file holds, cut after
    // the end marker: the reader stops before it misses anything.
    std::string longRecord = dx30("");
    longRecord += std::string("\x00\x02", 2) + "End|J\xff\xff   ";
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> warnings;
    } cases[] = {
        {"sound 3.0", dx30(body, 8), {}},
        {"sound 3.1", dx31("Some text\r\n|J"), {}},
        {"cut in a record",
         dx30(body, 64).substr(0, 118 + 2 + 10),
         {"cut short inside a record at byte 118 (7 bytes missing)"}},
        {"a zero length",
         dx30("abc") + std::string("\0\0xy", 4),
         {"broken record framing: a record length of 0 at byte 123",
          "cut short inside a record length at byte 126"}},
        // What sound documents carry after the end marker: nothing a
        // reader would miss.
        {"3.1 line end after the marker", dx31("End|J\xff\xff\r\n"), {}},
        {"3.1 line ends after the marker", dx31("End|J\xff\xff\r\n\r\n\r\n\r\n"), {}},
        {"3.1 NUL filler", dx31("End|J\xff\xff" + std::string(300, '\0')), {}},
        {"3.1 line end, then spaces", dx31("End|J\xff\xff\r\n" + std::string(40, ' ')), {}},
        {"3.0 last record filled with NUL",
         dx30(body + "\xff\xff" + std::string(45, '\0'), 64),
         {}},
        {"3.0 space filler records", dx30(body + "\xff\xff" + std::string(100, ' '), 16), {}},
        {"3.0 last record runs past the file", longRecord, {}},
        // What a reader would miss.
        {"3.1 text after the marker",
         dx31("End\xff\xff"
              "after"),
         {"5 bytes of text after the end marker"}},
        {"3.1 text after a line end",
         dx31("End\xff\xff\r\nAfter the end.|J\r\n" + nul + nul),
         {"16 bytes of text and controls after the end marker"}},
        {"3.1 a paragraph end alone",
         dx31("End\xff\xff\r\n|J\r\n"),
         {"2 bytes of controls after the end marker"}},
        {"3.0 text in the records after",
         dx30(body + "\xff\xff" + "  hidden tail", 8),
         {"11 bytes of text after the end marker"}},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("d.dx", c.bytes);
        dxhost::Document doc(module());
        ASSERT_TRUE(doc.open(path)) << c.what << ": " << doc.error();
        std::ostringstream out;
        dxconv::TraceWriter w(out);
        EXPECT_TRUE(doc.decode(w)) << c.what;
        EXPECT_EQ(doc.warnings(), c.warnings) << c.what;
        EXPECT_NE(out.str().find(kEnd), std::string::npos) << c.what;
    }
}

// Paging through a document (start, step, finish) finds the damage that
// decode() finds.
TEST(Document, StepsToTheEndFindTheDamage) {
    REQUIRE_MODULE();
    TempDir dir;
    std::string path = dir.file("d.dx", dx31("One|J\r\nTwo|J\xff\xff"
                                             "three"));
    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(path)) << doc.error();
    dxhost::Writer w;
    ASSERT_TRUE(doc.start(w));
    dxhost::Document::Step s;
    while ((s = doc.step()) == dxhost::Document::Step::Paragraph)
        EXPECT_TRUE(doc.warnings().empty());
    ASSERT_EQ(s, dxhost::Document::Step::End);
    doc.finish();
    EXPECT_EQ(doc.warnings(), std::vector<std::string>{"5 bytes of text after the end marker"});
}

// A file cut short while it converts: the end of the data is not an end
// marker, and the warning tells what happened with true figures.
TEST(Document, AFileThatShrinksWhileItIsReadSaysSo) {
    REQUIRE_MODULE();
    TempDir dir;
    std::string body;
    while (body.size() < 400000) body += "A paragraph of some length to fill the file.|J";
    const std::string bytes = dx30(body, 200);
    const std::string path = dir.file("d.dx", bytes);
    struct Cutter : dxhost::Writer {
        std::string path;
        bool cut = false;
        void on_break(int32_t, int32_t) override {
            if (!cut && truncate(path.c_str(), 150000) == 0) cut = true;
        }
    } w;
    w.path = path;
    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(path)) << doc.error();
    EXPECT_TRUE(doc.decode(w)) << doc.error();
    ASSERT_TRUE(w.cut);
    EXPECT_EQ(doc.warnings(),
              std::vector<std::string>{"the file shrank while it was read: it had " +
                                       std::to_string(bytes.size()) + " bytes, now 150000"});
}
