// A document read paragraph by paragraph with checkpoints, on the real
// module: the steps give the calls of one straight pass, and a checkpoint
// taken at any paragraph end and resumed in a fresh Document gives the rest
// of them.
#include "host/document.h"
#include "host/module.h"
#include "test_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using dxtest::module;

// Every call as one line, in order.
class Recorder : public dxhost::Writer {
  public:
    std::vector<std::string> calls;
    void on_char(int32_t ch) override { add("char", {ch}); }
    void on_special(int32_t code, int32_t count) override { add("special", {code, count}); }
    void on_attr(int32_t attr, int32_t on) override { add("attr", {attr, on}); }
    void on_pitch(int32_t v) override { add("pitch", {v}); }
    void on_align(int32_t a) override { add("align", {a}); }
    void on_indents(int32_t l, int32_t r, int32_t f) override { add("indents", {l, r, f}); }
    void on_tabs_begin() override { add("tabs-begin", {}); }
    void on_tabs_end() override { add("tabs-end", {}); }
    void on_tab(const SoTabStop &t) override {
        add("tab", {t.type, t.alignChar, t.leader, t.position});
    }
    void on_margins(int32_t l, int32_t r) override { add("margins", {l, r}); }
    void on_break(int32_t kind, int32_t flags) override { add("break", {kind, flags}); }
    void on_section(int32_t section) override { add("section", {section}); }
    void on_spacing(int32_t a, int32_t b, int32_t c, int32_t d) override {
        add("spacing", {a, b, c, d});
    }

  private:
    void add(const char *name, std::initializer_list<int32_t> args) {
        std::string l = name;
        for (int32_t a : args) l += " " + std::to_string(a);
        calls.push_back(l);
    }
};

std::vector<std::string> straight_trace(const std::string &path) {
    dxhost::Document doc(module());
    Recorder w;
    EXPECT_TRUE(doc.open(path) && doc.decode(w)) << doc.error();
    return w.calls;
}

class DocumentSteps : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        REQUIRE_MODULE();
        path_ = std::string(DXCONV_SAMPLES_DIR) + "/" + GetParam();
    }
    std::string path_;
};

TEST_P(DocumentSteps, StepsAndResumesGiveTheCallsOfOneStraightPass) {
    const std::vector<std::string> straight = straight_trace(path_);
    ASSERT_GT(straight.size(), 2u);

    // Stepping, with a checkpoint and the trace length at every paragraph end.
    dxhost::Document doc(module());
    ASSERT_TRUE(doc.open(path_)) << doc.error();
    Recorder w;
    ASSERT_TRUE(doc.start(w));
    struct Stop {
        dxhost::Document::Checkpoint checkpoint;
        size_t linesBefore;
    };
    std::vector<Stop> stops;
    dxhost::Document::Step step;
    while ((step = doc.step()) == dxhost::Document::Step::Paragraph) {
        Stop s{{}, 0};
        ASSERT_TRUE(doc.checkpoint(s.checkpoint));
        s.linesBefore = w.calls.size();
        stops.push_back(std::move(s));
    }
    ASSERT_EQ(step, dxhost::Document::Step::End) << doc.error();
    EXPECT_EQ(doc.step(), dxhost::Document::Step::End);  // and stays there
    doc.finish();
    EXPECT_EQ(w.calls, straight);
    ASSERT_GT(stops.size(), 2u);

    // Every checkpoint, resumed in a fresh Document, gives the rest.
    for (const Stop &s : stops) {
        dxhost::Document again(module());
        ASSERT_TRUE(again.open(path_));
        Recorder rw;
        ASSERT_TRUE(again.start(rw));
        ASSERT_TRUE(again.resume(s.checkpoint));
        while (again.step() == dxhost::Document::Step::Paragraph) {
        }
        again.finish();
        const std::vector<std::string> &got = rw.calls;
        // start() passes on the section call; what follows is the rest.
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), straight.front());
        std::vector<std::string> want(straight.begin() + static_cast<long>(s.linesBefore),
                                      straight.end());
        EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), want)
            << "resumed after line " << s.linesBefore;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DocumentSteps,
                         ::testing::Values("letter-30.dx", "letter-31.dx", "features-30.dx",
                                           "features-31.dx"));

TEST(DocumentStepsErrors, StepBeforeStartAndResumeWhenClosedFail) {
    dxhost::Document doc(module());
    EXPECT_EQ(doc.step(), dxhost::Document::Step::Failed);
    dxhost::Document::Checkpoint cp{};
    EXPECT_FALSE(doc.checkpoint(cp));
    EXPECT_FALSE(doc.resume(cp));
}

}  // namespace
