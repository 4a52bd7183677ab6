// Character translation: the exported maps of DxInit checked against the
// code page 437 codes of the DEC character sets written out here one by one,
// and do_char_thing reading the escape forms through their closing "M".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/decoder_util.h"

namespace dxdec {
namespace {

using dxdec::PrintTo;

using namespace std::string_literals;

// Every character of the three sets that code page 437 has, as (set, source
// byte) -> code; all other characters have none.
const std::map<std::pair<int, int>, int> &codes() {
    // clang-format off
    static const std::map<std::pair<int, int>, int> m = {
        // Set 2, the upper half of DEC Multinational.
        {{2, 0x21}, 0xAD}, {{2, 0x22}, 0x9B}, {{2, 0x23}, 0x9C}, {{2, 0x25}, 0x9D}, {{2, 0x27}, 0x1B},
        {{2, 0x2A}, 0xA6}, {{2, 0x2B}, 0xAE}, {{2, 0x30}, 0xF8}, {{2, 0x31}, 0xF1}, {{2, 0x32}, 0xFD},
        {{2, 0x35}, 0xE6}, {{2, 0x36}, 0x14}, {{2, 0x37}, 0xFA}, {{2, 0x3A}, 0xA7}, {{2, 0x3B}, 0xAF},
        {{2, 0x3C}, 0xAC}, {{2, 0x3D}, 0xAB}, {{2, 0x3F}, 0xA8}, {{2, 0x44}, 0x8E}, {{2, 0x45}, 0x8F},
        {{2, 0x46}, 0x92}, {{2, 0x47}, 0x80}, {{2, 0x49}, 0x90}, {{2, 0x51}, 0xA5}, {{2, 0x56}, 0x99},
        {{2, 0x5C}, 0x9A}, {{2, 0x60}, 0x85}, {{2, 0x61}, 0xA0}, {{2, 0x62}, 0x83}, {{2, 0x64}, 0x84},
        {{2, 0x65}, 0x86}, {{2, 0x66}, 0x91}, {{2, 0x67}, 0x87}, {{2, 0x68}, 0x8A}, {{2, 0x69}, 0x82},
        {{2, 0x6A}, 0x88}, {{2, 0x6B}, 0x89}, {{2, 0x6C}, 0x8D}, {{2, 0x6D}, 0xA1}, {{2, 0x6E}, 0x8C},
        {{2, 0x6F}, 0x8B}, {{2, 0x71}, 0xA4}, {{2, 0x72}, 0x95}, {{2, 0x73}, 0xA2}, {{2, 0x74}, 0x93},
        {{2, 0x76}, 0x94}, {{2, 0x79}, 0x97}, {{2, 0x7A}, 0xA3},
        // Set 3, DEC Technical.
        {{3, 0x24}, 0xF4}, {{3, 0x25}, 0xF5}, {{3, 0x26}, 0xB3}, {{3, 0x3C}, 0xF3}, {{3, 0x3E}, 0xF2},
        {{3, 0x41}, 0xE0}, {{3, 0x43}, 0xF6}, {{3, 0x47}, 0xE2}, {{3, 0x48}, 0x7E}, {{3, 0x49}, 0xF7},
        {{3, 0x4A}, 0xE9}, {{3, 0x4F}, 0xF0}, {{3, 0x53}, 0xE4}, {{3, 0x56}, 0xFB}, {{3, 0x57}, 0xEA},
        {{3, 0x5D}, 0xEF}, {{3, 0x60}, 0xAA}, {{3, 0x62}, 0xE1}, {{3, 0x64}, 0xEB}, {{3, 0x66}, 0xED},
        {{3, 0x6A}, 0xE9}, {{3, 0x70}, 0xE3}, {{3, 0x73}, 0xE5}, {{3, 0x74}, 0xE7}, {{3, 0x76}, 0x9F},
        // Set 4, DEC Special Graphics.
        {{4, 0x60}, 0x04}, {{4, 0x61}, 0x16}, {{4, 0x66}, 0xF8}, {{4, 0x67}, 0xF1}, {{4, 0x6A}, 0xD9},
        {{4, 0x6B}, 0xBF}, {{4, 0x6C}, 0xDA}, {{4, 0x6D}, 0xC0}, {{4, 0x6E}, 0xC5}, {{4, 0x71}, 0xC4},
        {{4, 0x74}, 0xC3}, {{4, 0x75}, 0xB4}, {{4, 0x76}, 0xC1}, {{4, 0x77}, 0xC2}, {{4, 0x78}, 0xB3},
    };
    // clang-format on
    return m;
}

// The characters written with the bar, "|" and ";" "<" "=" ">": the
// set's source bytes 0x7B to 0x7E.
const std::map<std::pair<int, char>, int> &bar_codes() {
    // clang-format off
    static const std::map<std::pair<int, char>, int> m = {
        {{2, ';'}, 0x96}, {{2, '<'}, 0x81}, {{2, '='}, 0x98},
        {{3, ';'}, 0x1B}, {{3, '<'}, 0x18}, {{3, '='}, 0x1A}, {{3, '>'}, 0x19},
    };
    // clang-format on
    return m;
}

int code_of(int set, int source) {
    auto it = codes().find({set, source});
    return it == codes().end() ? 0 : it->second;
}

TEST(DxInit, HoldsTheFourMapsAndNothingElse) {
    std::vector<int> expected(296, 0);
    for (int src = 0x20; src <= 0x7F; ++src) {
        expected[static_cast<size_t>(src - 0x20)] = code_of(2, src);
        expected[static_cast<size_t>(96 + src - 0x20)] = code_of(3, src);
    }
    for (int src = 0x60; src <= 0x7F; ++src)
        expected[static_cast<size_t>(192 + src - 0x60)] = code_of(4, src);
    for (const auto &[key, code] : bar_codes()) {
        expected[static_cast<size_t>(224 + (key.first - 2) * 4 + (key.second - ';'))] = code;
    }
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(DxInit[i], expected[i]) << "entry " << i;
}

// do_char_thing on the byte after the set digit; the escape is followed by
// "!" to show where the stream stands after it.
class CharEscape : public DecoderTest {
  protected:
    int32_t translate(int set, const std::string &escape, Gen gen = Gen::Dx30, size_t cut = 0,
                      int *after = nullptr) {
        Session s(doc(gen, escape + "!", cut));
        EXPECT_EQ(s.open(), 0);
        int32_t r = do_char_thing(s.stream, set, s.proc);
        int next = dxgetc(s.stream, s.proc);
        if (after != nullptr) {
            *after = next;
        } else {
            EXPECT_EQ(next, '!') << "escape " << testing::PrintToString(escape)
                                 << " is read through its M";
        }
        EXPECT_EQ(s.rec.lines(), Lines{}) << "no routine is called";
        return r;
    }
};

TEST_F(CharEscape, EverySourceByteOfEverySet) {
    for (int set = 2; set <= 4; ++set) {
        for (int src = 0; src <= 0xFF; ++src) {
            if (src == 'M' || src == '|' || src == '@')
                continue;  // these have escape forms of their own
            EXPECT_EQ(translate(set, std::string(1, static_cast<char>(src)) + "M"),
                      code_of(set, src))
                << "set " << set << " source 0x" << std::hex << src;
        }
    }
}

TEST_F(CharEscape, BarForms) {
    for (int set = 2; set <= 4; ++set) {
        for (char c = ';'; c <= '>'; ++c) {
            auto it = bar_codes().find({set, c});
            EXPECT_EQ(translate(set, "|"s + c + "M"), it == bar_codes().end() ? 0 : it->second)
                << "set " << set << " bar " << c;
        }
        EXPECT_EQ(translate(set, "|AM"), 0);
        EXPECT_EQ(translate(set, "|:M"), 0);
        EXPECT_EQ(translate(set, "|?M"), 0);
        EXPECT_EQ(translate(set, "|<xyzM"), set == 2   ? 0x81
                                            : set == 3 ? 0x18
                                                       : 0)
            << "bytes after the bar form";
    }
}

TEST_F(CharEscape, FillerForms) {
    // "@" NUL: the third byte is the source.
    EXPECT_EQ(translate(4, "@\0jM"s), 0xD9);
    EXPECT_EQ(translate(2, "@\0dxyM"s), 0x84);
    // "@" and anything else: the source is "@", which no set has.
    for (int set = 2; set <= 4; ++set) {
        EXPECT_EQ(translate(set, "@xM"), 0) << set;
        EXPECT_EQ(translate(set, "@xdM"), 0) << set;
        EXPECT_EQ(translate(set, "@\x01qM"), 0) << set;
        EXPECT_EQ(translate(set, "@M"), 0) << set;
        // The "M" as third byte ends the escape and is the source.
        EXPECT_EQ(translate(set, "@\0M"s), 0) << set;
        // An empty escape: the "M" is the source.
        EXPECT_EQ(translate(set, "M"), 0) << set;
    }
}

TEST_F(CharEscape, OnlyTheFirstBytesDecideAndAllAreRead) {
    EXPECT_EQ(translate(2, "d" + std::string(29, 'x') + "M"), 0x84);
    EXPECT_EQ(translate(4, "q" + std::string(40, '|') + "M"), 0xC4);
    EXPECT_EQ(translate(3, "H" + std::string(25, '@') + "M"), 0x7E);
}

TEST_F(CharEscape, AcrossRecordsAndLineEnds) {
    for (Gen gen : {Gen::Dx30, Gen::Dx31}) {
        for (size_t cut : {1, 2}) {
            EXPECT_EQ(translate(2, "|<M", gen, cut), 0x81);
            EXPECT_EQ(translate(4, "@\0jM"s, gen, cut), 0xD9);
            EXPECT_EQ(translate(2, "dabcM", gen, cut), 0x84);
        }
    }
}

TEST_F(CharEscape, EndOfTheDataEndsTheEscape) {
    struct Case {
        int set;
        Bytes body;
        int32_t expected;
    };
    for (const Case &c :
         {Case{2, {}, 0}, Case{2, {'d'}, 0x84}, Case{2, {'d', 'x'}, 0x84}, Case{2, {'|'}, 0},
          Case{3, {'|', ';'}, 0x1B}, Case{4, {'@', 0}, 0}, Case{4, {'@', 0, 'j'}, 0xD9}}) {
        Session s(doc_body(Gen::Dx31, c.body));
        ASSERT_EQ(s.open(), 0);
        EXPECT_EQ(do_char_thing(s.stream, c.set, s.proc), c.expected);
        EXPECT_EQ(dxgetc(s.stream, s.proc), -1);
    }
}

}  // namespace
}  // namespace dxdec
