// Checkpoint bytes packed as zero runs come back exactly, at the run
// lengths where the encoding changes group (255, 256), and a packing that
// does not make the right number of bytes is refused.
#include "host/packed_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> round_trip(const std::vector<uint8_t> &in) {
    std::vector<uint8_t> out(in.size(), 0xAA);
    EXPECT_TRUE(
        dxhost::unpack_state(dxhost::pack_state(in.data(), in.size()), out.data(), out.size()));
    return out;
}

TEST(PackedState, GivesBackEveryByte) {
    std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(452, 0),
        std::vector<uint8_t>(452, 7),
        std::vector<uint8_t>(255, 0),
        std::vector<uint8_t>(256, 0),
        std::vector<uint8_t>(255, 1),
        std::vector<uint8_t>(256, 1),
        {0},
        {1},
        {0, 1, 0, 1, 0},
    };
    std::vector<uint8_t> mixed(452, 0);
    mixed[0] = 3;
    mixed[300] = 9;
    mixed[451] = 1;
    cases.push_back(mixed);
    std::mt19937 rng(452);
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> r(452);
        for (auto &b : r) b = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
        cases.push_back(r);
    }
    for (const auto &c : cases) EXPECT_EQ(round_trip(c), c);
}

TEST(PackedState, MostlyZeroStateIsSmall) {
    std::vector<uint8_t> s(452, 0);
    s[0] = 0x40;   // a position
    s[16] = 0xD0;  // an indent
    EXPECT_LT(dxhost::pack_state(s.data(), s.size()).size(), 16u);
}

TEST(PackedState, WrongLengthIsRefused) {
    std::vector<uint8_t> s(452, 5);
    const std::vector<uint8_t> packed = dxhost::pack_state(s.data(), s.size());
    std::vector<uint8_t> out(451);
    EXPECT_FALSE(dxhost::unpack_state(packed, out.data(), out.size()));
    out.resize(453);
    EXPECT_FALSE(dxhost::unpack_state(packed, out.data(), out.size()));
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 1);
    out.resize(452);
    EXPECT_FALSE(dxhost::unpack_state(cut, out.data(), out.size()));
}

}  // namespace
