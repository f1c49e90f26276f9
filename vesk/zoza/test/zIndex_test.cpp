#include <gtest/gtest.h>

#include "zIndex.h"

namespace {

TEST(zIndex, MostRecentlyFreedSlotIsReusedFirst) {
    zIndex<int> index(-1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(index.Add(100 + i), static_cast<uint32_t>(i));
    EXPECT_EQ(index.Count(), 5u);
    EXPECT_EQ(index.Capacity(), 5u);

    EXPECT_EQ(index.Remove(3), 103);
    EXPECT_EQ(index.Remove(1), 101);
    EXPECT_EQ(index.Count(), 3u);
    EXPECT_EQ(index[1], -1) << "a freed slot holds no stale value";
    EXPECT_EQ(index.Add(201), 1u);
    EXPECT_EQ(index.Add(203), 3u);
    EXPECT_EQ(index.Add(205), 5u) << "grows by one slot when nothing is free";
    EXPECT_EQ(index.Capacity(), 6u);
    EXPECT_EQ(index[3], 203);
    EXPECT_EQ(index[6], -1);
}

TEST(zIndex, RemovingAFreeOrUnknownSlotChangesNothing) {
    zIndex<int> index(-1);
    index.Add(1);
    index.Add(2);
    EXPECT_EQ(index.Remove(7), -1);
    EXPECT_EQ(index.Remove(0), 1);
    EXPECT_EQ(index.Remove(0), -1) << "a slot freed twice would be handed out twice";
    EXPECT_EQ(index.Count(), 1u);
    EXPECT_EQ(index.Add(3), 0u);
    EXPECT_EQ(index.Add(4), 2u);
    EXPECT_TRUE(index.InUse(1));
    EXPECT_FALSE(index.InUse(9));
}

TEST(zIndex, AllocateChainsNewSlotsLastFirst) {
    zIndex<int> index;
    index.Add(1);    // slot 0
    index.Remove(0); // free list: 0
    index.Allocate(3);
    EXPECT_EQ(index.Capacity(), 4u);
    EXPECT_EQ(index.Add(10), 3u);
    EXPECT_EQ(index.Add(11), 2u);
    EXPECT_EQ(index.Add(12), 1u);
    EXPECT_EQ(index.Add(13), 0u) << "the first new slot leads on to the former free head";
    EXPECT_EQ(index.Add(14), 4u);
}

} // namespace
