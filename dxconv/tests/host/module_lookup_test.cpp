// The one rule every host follows to find the filter module.
#include "host/module_lookup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using dxhost::choose_module;
using dxhost::kModuleVariable;
using dxhost::kModuleVariableAlias;
using dxhost::module_search;

// Sets the two variables for one test and puts them back after it.
class ModuleLookup : public ::testing::Test {
  protected:
    // getenv points into the environment, which later setenv and unsetenv calls may change, so the
    // value is copied into a string. A variable that was unset leaves its slot without a value,
    // which differs from saving an empty string.
    void SetUp() override {
        for (int i = 0; i < 2; ++i)
            if (const char *v = std::getenv(names_[i])) saved_[i] = v;
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) set(names_[i], saved_[i]);
    }
    // No value removes the variable, while an empty string leaves it present but empty; the table
    // below needs both states. The 1 makes setenv replace a value already there.
    static void set(const char *name, const std::optional<std::string> &value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    const char *names_[2] = {kModuleVariable, kModuleVariableAlias};
    std::optional<std::string> saved_[2];
};

TEST_F(ModuleLookup, TheOptionThenTheVariableThenItsOldNameThenTheSearch) {
    using V = std::optional<std::string>;
    struct Case {
        const char *given;
        V current, old;
        std::vector<std::string> expected;
        // True when the option or a variable gave the path, false when the candidates come from
        // the search.
        bool named;
    };
    const std::vector<std::string> search = {"/here/libdxfilter.so.1", "libdxfilter.so.1"};
    const Case cases[] = {
        {"/opt/given.so", "/a.so", "/b.so", {"/opt/given.so"}, true},
        {"", "/a.so", "/b.so", {"/a.so"}, true},
        {"", "", "/b.so", {"/b.so"}, true},  // an empty variable counts as unset
        {"", std::nullopt, "/b.so", {"/b.so"}, true},
        {"", "/a.so", std::nullopt, {"/a.so"}, true},
        {"", std::nullopt, std::nullopt, search, false},
        {"", "", "", search, false},
    };
    for (const Case &c : cases) {
        set(kModuleVariable, c.current);
        set(kModuleVariableAlias, c.old);
        const dxhost::ModuleChoice choice = choose_module(c.given, search);
        EXPECT_EQ(choice.candidates, c.expected) << "given '" << c.given << "'";
        EXPECT_EQ(choice.named, c.named) << "given '" << c.given << "'";
    }
}

TEST_F(ModuleLookup, TheSearchGoesFromTheHostsDirectoryToTheLoader) {
    // Each directory yields the .so.1 name before the plain .so. "../lib" is joined to the host's
    // directory without being resolved, "/usr/lib64" is used as given, and the empty entry adds
    // nothing: 3 directories x 2 names + the bare name = 7.
    EXPECT_EQ(module_search("/p/bin", {"../lib", "/usr/lib64", ""}),
              (std::vector<std::string>{
                  "/p/bin/libdxfilter.so.1", "/p/bin/libdxfilter.so",
                  "/p/bin/../lib/libdxfilter.so.1", "/p/bin/../lib/libdxfilter.so",
                  "/usr/lib64/libdxfilter.so.1", "/usr/lib64/libdxfilter.so", "libdxfilter.so.1"}));
    // Without a host directory "../lib" has nothing to be joined to, so just the bare name is
    // left.
    EXPECT_EQ(module_search("", {"../lib"}), std::vector<std::string>{"libdxfilter.so.1"});
    const std::vector<std::string> program = dxhost::program_module_search();
    ASSERT_EQ(program.size(), 7u);
    EXPECT_NE(program[2].find("/../lib/libdxfilter.so.1"), std::string::npos);
}

TEST_F(ModuleLookup, ANamedModuleIsTriedAloneAndAMissingSearchSaysHowToNameOne) {
    dxhost::Module m;
    EXPECT_FALSE(dxhost::load_module(m, {{"/nonexistent/libdxfilter.so"}, true}));
    EXPECT_NE(m.error().find("/nonexistent/libdxfilter.so"), std::string::npos) << m.error();
    EXPECT_FALSE(dxhost::load_module(m, {{"/nonexistent/libdxfilter.so.1"}, false}));
    EXPECT_EQ(m.error(), "cannot find libdxfilter.so (use --module or DXFILTER_MODULE)");

    const char *built = std::getenv("DXCONV_TEST_MODULE");
    if (built == nullptr) GTEST_SKIP() << "set DXCONV_TEST_MODULE to libdxfilter.so";
    set(kModuleVariable, std::nullopt);
    set(kModuleVariableAlias, std::string(built));
    // The search list holds a missing file, so the load can succeed only through the alias. The
    // same m has failed twice by now, so a failed load must leave it usable.
    EXPECT_TRUE(dxhost::load_module(m, choose_module("", {"/nonexistent/libdxfilter.so.1"})))
        << m.error();
    EXPECT_EQ(m.path(), built);
}

}  // namespace
