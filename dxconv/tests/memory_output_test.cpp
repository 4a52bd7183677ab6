// Standard output's buffer: what goes in comes out whole and in order,
// however many blocks it takes.
#include "app/memory_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string writtenOut(dxconv::MemoryOutput &m) {
    std::FILE *f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(m.writeTo(f));
    std::string back(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), f), back.size());
    std::fclose(f);
    return back;
}

} // namespace

TEST(MemoryOutput, HoldsEverythingInOrderAcrossBlocks) {
    dxconv::MemoryOutput m;
    std::string expected;
    EXPECT_EQ(writtenOut(m), ""); // nothing yet

    // Single characters, short writes and writes larger than a block, for
    // several megabytes, so that every kind of write meets a block's end.
    std::string big(3 << 20, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 70000; ++i) {
            const char c = static_cast<char>('0' + i % 10);
            m.stream().put(c);
            expected += c;
        }
        m.stream() << "formatted " << round << '\n';
        expected += "formatted " + std::to_string(round) + "\n";
        m.stream().write(big.data(), static_cast<std::streamsize>(big.size() - round));
        expected.append(big, 0, big.size() - round);
    }
    ASSERT_TRUE(m.stream());
    EXPECT_EQ(m.size(), expected.size());
    EXPECT_TRUE(writtenOut(m) == expected);
}

TEST(MemoryOutput, FailedWriteIsReported) {
    dxconv::MemoryOutput m;
    m.stream() << "text";
    std::FILE *full = std::fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(m.writeTo(full));
    std::fclose(full);
}
