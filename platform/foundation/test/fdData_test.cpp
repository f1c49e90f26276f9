#include "foundation/fdData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(fdData, HoldsACopyOfTheBytes) {
    unsigned char bytes[] = {0, 1, 0xFF, 7};
    fdDataRef data = fdDataCreate(bytes, 4);
    ASSERT_NE(data, nullptr);
    bytes[1] = 42;
    ASSERT_EQ(fdDataGetLength(data), 4);
    const unsigned char* held = fdDataGetBytePtr(data);
    ASSERT_NE(held, bytes);
    EXPECT_EQ(std::vector<unsigned char>(held, held + 4), (std::vector<unsigned char>{0, 1, 0xFF, 7}));
    EXPECT_EQ(fdDataRetain(data), data);
    fdDataRelease(data);
    EXPECT_EQ(fdDataGetLength(data), 4); // still held once
    fdDataRelease(data);
}

TEST(fdData, EmptyAndRefusedBlocks) {
    fdDataRef empty = fdDataCreate(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(fdDataGetLength(empty), 0);
    EXPECT_EQ(fdDataGetBytePtr(empty), nullptr);
    fdDataRelease(empty);
    const unsigned char one = 1;
    EXPECT_EQ(fdDataCreate(&one, -1), nullptr);
    EXPECT_EQ(fdDataCreate(nullptr, 3), nullptr);
    EXPECT_EQ(fdDataGetLength(nullptr), 0);
    EXPECT_EQ(fdDataGetBytePtr(nullptr), nullptr);
    fdDataRelease(nullptr);
}

} // namespace
