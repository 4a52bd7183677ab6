// The host library's archive rules: output names, which inputs collide,
// the folders a list keeps, names shown in lines and in JSON, the plan of a
// tree, stale temporaries, and the report read back.
#include "dxdoc.h"
#include "host/archive_plan.h"
#include "host/archive_rules.h"
#include "host/json.h"
#include "host/output_naming.h"
#include "host/paths.h"
#include "host/report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

using dxtest::dx31;
using dxtest::TempDir;

namespace {

// The result is a bare file name: the folder is dropped, and the old extension goes only when it
// is .dx or .dxt in some letter case, together with a ";" and digits after it. Other names are
// kept whole and gain .txt, so notes.txt becomes notes.txt.txt.
TEST(OutputNaming, ReplacesOnlyADxExtension) {
    struct Case {
        const char *input, *want;
    } cases[] = {
        {"dir/letter.dx", "letter.txt"},
        {"LETTER.DX", "LETTER.txt"},
        {"memo.Dxt", "memo.txt"},
        {"MEMO.DXT;12", "MEMO.txt"},                     // a version suffix goes with it
        {"budget.final 0830", "budget.final 0830.txt"},  // any other extension stays
        {"notes.txt", "notes.txt.txt"},
        {"plain", "plain.txt"},
        {".dx", ".dx.txt"},          // a hidden file's whole name
        {"odd.dx;", "odd.dx;.txt"},  // no version number: not a suffix
        {"odd.dx;1a", "odd.dx;1a.txt"},
        {"-", "stdin.txt"},
    };
    for (const Case &c : cases) EXPECT_EQ(dxhost::output_name(c.input, "txt"), c.want) << c.input;
}

// The result runs parallel to the inputs: a message for an input whose output name is shared, an
// empty string for the others. Three of the five inputs share o/x.txt here, and none of the three
// wins it.
TEST(OutputNaming, OnlyTheInputsOfOneOutputCollideAndEachNamesTheOthers) {
    const std::vector<std::string> inputs = {"a/x.dx", "b/x.DX;1", "c/y.dx", "d/x.dxt", "e/z"};
    const std::vector<std::string> outputs = {"o/x.txt", "o/x.txt", "o/y.txt", "o/x.txt", ""};
    const auto r = dxhost::output_collisions(inputs, outputs);
    // Each message leaves out its own input and names the rest in input order, so rows 0, 1 and 3
    // all differ.
    EXPECT_EQ(r[0], "o/x.txt is also the output of b/x.DX;1, d/x.dxt; written for none of them");
    EXPECT_EQ(r[1], "o/x.txt is also the output of a/x.dx, d/x.dxt; written for none of them");
    EXPECT_NE(r[3].find("a/x.dx, b/x.DX;1"), std::string::npos);
    EXPECT_EQ(r[2], "");
    // An input with an empty output name gets no message.
    EXPECT_EQ(r[4], "");
}

// A kept folder comes back relative, with a trailing slash and without "." parts or doubled
// slashes. An absolute name gives an empty folder.
TEST(OutputNaming, AListedNameKeepsItsFoldersOnlyInsideTheOutputFolder) {
    EXPECT_EQ(dxhost::listed_folder("a/b/letter.dx"), "a/b/");
    EXPECT_EQ(dxhost::listed_folder("./a//b/./letter.dx"), "a/b/");
    EXPECT_EQ(dxhost::listed_folder("letter.dx"), "");
    EXPECT_EQ(dxhost::listed_folder("/abs/letter.dx"), "");
    // One ".." undoes "a" and the second climbs above the start, so the whole folder is dropped,
    // "etc/" included.
    EXPECT_EQ(dxhost::listed_folder("a/../../etc/letter.dx"), "");
}

// For display, valid UTF-8 stays as it is, a backslash is doubled so that it can't be taken for an
// escape, and control or invalid bytes become escapes such as \x1b.
TEST(Names, ShownOnOneLineAndKeptExactlyInJson) {
    EXPECT_EQ(dxhost::shown_name("caf\xC3\xA9 a\\b\n\x1b\xFF.dx"),
              "caf\xC3\xA9 a\\\\b\\n\\x1b\\xff.dx");
    std::string line = "{";
    dxhost::append_json_path(line, "path", "caf\xE9.dx");
    // The lone E9 byte is not UTF-8, so "path" shows U+FFFD and can't be turned back into the
    // name. "pathBytes" carries the exact seven bytes in base64.
    EXPECT_EQ(line, "{\"path\":\"caf\xEF\xBF\xBD.dx\",\"pathBytes\":\"Y2Fm6S5keA==\"");
    line = "{";
    dxhost::append_json_path(line, "path", "caf\xC3\xA9.dx");
    EXPECT_EQ(line, "{\"path\":\"caf\xC3\xA9.dx\"");  // valid UTF-8: no bytes beside it
}

TEST(Report, LinesReadBackGiveTheRecordedHashesOfExactNames) {
    TempDir dir;
    const std::string path = dir.path() + "/report.jsonl";
    // The log is given the report's address, so the report is declared first and outlives it.
    dxhost::Report report;
    std::string why;
    ASSERT_TRUE(report.open(path, &why)) << why;
    dxhost::RunLog log(&report);
    // No status is set here: the default is the one counted as converted below.
    dxhost::ReportEntry converted;
    converted.input = "in/caf\xE9.dx";
    converted.output = "out/caf\xE9.txt";
    converted.inputSha256 = "aa";
    converted.outputSha256 = "bb";
    ASSERT_TRUE(log.add(converted));
    dxhost::ReportEntry failed;
    failed.input = "in/bad.dx";
    failed.status = dxhost::ReportStatus::Failed;
    failed.reason = "Permission denied";
    ASSERT_TRUE(log.add(failed));
    // The run is finished before the file is read back by its path.
    ASSERT_TRUE(log.finish(1.5));
    const auto counts = log.counts();
    EXPECT_EQ(counts.converted, 1u);
    EXPECT_EQ(counts.failed, 1u);

    const auto recorded = dxhost::recorded_hashes(path);
    // Two entries were added, but only the converted one has an output and hashes, so one record
    // comes back, keyed by output name.
    ASSERT_EQ(recorded.size(), 1u);
    const auto it = recorded.find("out/caf\xE9.txt");  // the exact bytes, not U+FFFD
    ASSERT_NE(it, recorded.end());
    EXPECT_EQ(it->second.inputSha256, "aa");
    EXPECT_EQ(it->second.outputSha256, "bb");
}

TEST(ArchivePlan, SettlesWhatCannotBeConvertedAndFailsOnlyColliders) {
    TempDir dir;
    const std::string src = dir.path() + "/src";
    mkdir(src.c_str(), 0777);
    mkdir((src + "/sub").c_str(), 0777);
    dir.file("src/a.dx", dx31("A|J"));
    // Both a.dx and a.DX;2 come down to a.txt, so both must fail while the rest of the plan
    // stands.
    dir.file("src/a.DX;2", dx31("A again|J"));  // also a.txt
    dir.file("src/sub/b", dx31("B|J"));
    dir.file("src/sub/empty.dx", "");
    // Opening a FIFO to read normally blocks until a writer appears, so a plan that opened this
    // one would hang the test.
    mkfifo((src + "/sub/fifo").c_str(), 0666);

    dxhost::PlanRequest r;
    r.inputs = {{src, false}};
    r.recursive = true;
    r.extension = "txt";
    r.outputFolder = dir.path() + "/out";
    const auto plan = dxhost::plan_archive(r);
    std::map<std::string, std::pair<dxhost::PlanStep, std::string>> got;
    // The key is the path below src, the + 1 skipping the slash. A map makes the checks
    // independent of the order of the walk.
    for (const auto &p : plan) got[p.input.substr(src.size() + 1)] = {p.step, p.output};
    using S = dxhost::PlanStep;
    EXPECT_EQ(got["a.dx"].first, S::Failed);
    EXPECT_EQ(got["a.DX;2"].first, S::Failed);
    // The output is relative to the output folder and keeps the subfolder in which the file was
    // met.
    EXPECT_EQ(got["sub/b"], std::make_pair(S::Convert, std::string("sub/b.txt")));
    EXPECT_EQ(got["sub/empty.dx"].first, S::NotDx);
    EXPECT_EQ(got["sub/fifo"].first, S::NotDx);  // met in a walk: never opened
    // Two colliders, one conversion and two that are not DX: everything met has a step, and the
    // folders themselves have none.
    EXPECT_EQ(plan.size(), 5u);

    r.force = true;  // what is not DX is converted too, but not a FIFO of a walk
    for (const auto &p : dxhost::plan_archive(r)) {
        if (p.input == src + "/sub/empty.dx") {
            EXPECT_EQ(p.step, S::Convert);
        }
        if (p.input == src + "/sub/fifo") {
            EXPECT_EQ(p.step, S::NotDx);
        }
    }
}

// A temporary is removed only if it is named after an output of this run, ends in a suffix of the
// right form and is older than the start of the run. Each of the three files that survive fails
// one of these conditions.
TEST(ArchiveRules, StaleTemporariesOfThisRunsOutputsOnly) {
    TempDir dir;
    const std::string old = dir.file(".a.txt.Ab12Cd", "left by a kill");
    const std::string fresh = dir.file(".a.txt.Zz99Yy", "being written now");
    const std::string other = dir.file(".b.txt.Ab12Cd", "not an output of this run");
    const std::string lookalike = dir.file(".a.txt.Ab12C-", "not our pattern");
    // The two values are the access and modification times, both 100 seconds back.
    const struct timeval past[2] = {{std::time(nullptr) - 100, 0}, {std::time(nullptr) - 100, 0}};
    for (const std::string &p : {old, other, lookalike}) utimes(p.c_str(), past);
    struct timespec start {};
    clock_gettime(CLOCK_REALTIME, &start);
    // The start now lies between the 100-second-old files and `fresh`. Without the step back,
    // `fresh`, written just before the clock was read, would count as older than the run.
    start.tv_sec -= 10;  // `fresh` was written after the run began
    const auto removed = dxhost::remove_stale_temporaries({dir.path() + "/a.txt"}, start);
    EXPECT_EQ(removed, std::vector<std::string>{old});
    for (const std::string &p : {fresh, other, lookalike})
        EXPECT_EQ(access(p.c_str(), F_OK), 0) << p;
}

}  // namespace
