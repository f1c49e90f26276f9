#include <gtest/gtest.h>

#include "zStacker.h"

namespace {

TEST(zStacker, MovesToTheHeapOnlyBeyondItsInlineRoom) {
    zStackerDebugStats::Startup();
    {
        zStacker<int*, 32u> stacker;
        EXPECT_EQ(zStackerDebugStats::TotalStackAllocCount(), 1u);
        EXPECT_EQ(zStackerDebugStats::TotalStackAllocated(), 32u * sizeof(int*));
        int values[40];
        for (unsigned i = 0; i < 32; ++i)
            stacker[i] = &values[i];
        EXPECT_FALSE(stacker.OnHeap());
        EXPECT_EQ(stacker.Capacity(), 32u);
        EXPECT_EQ(zStackerDebugStats::TotalHeapAllocCount(), 0u);

        stacker[32] = &values[32];
        EXPECT_TRUE(stacker.OnHeap());
        EXPECT_EQ(stacker.Capacity(), 33u);
        for (unsigned i = 0; i <= 32; ++i)
            EXPECT_EQ(stacker[i], &values[i]) << i;
        EXPECT_EQ(zStackerDebugStats::TotalHeapAllocCount(), 1u);
        EXPECT_EQ(zStackerDebugStats::TotalHeapAllocated(), 33u * sizeof(int*));
        EXPECT_EQ(zStackerDebugStats::TotalStackWasted(), 32u * sizeof(int*));

        EXPECT_EQ(stacker[39], nullptr) << "grown slots start empty";
        EXPECT_EQ(stacker.Capacity(), 40u);
        EXPECT_EQ(stacker[32], &values[32]);
        EXPECT_EQ(zStackerDebugStats::TotalHeapReallocCount(), 1u);
        EXPECT_EQ(zStackerDebugStats::TotalHeapReallocated(), 40u * sizeof(int*));
        EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), 0u);
    }
    EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), 1u);
    zStackerDebugStats::ResetStatistics();
    EXPECT_EQ(zStackerDebugStats::TotalStackAllocCount(), 0u);
    EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), 0u);
}

TEST(zStacker, GrowthStepDecidesTheNewCapacity) {
    struct Case {
        unsigned step, position, capacity;
    } cases[] = {
        {0, 4, 5},   // exactly what is needed
        {8, 4, 12},  // capacity + step suffices
        {2, 20, 23}, // step + needed when capacity + step is too small
    };
    for (const Case& c : cases) {
        zStacker<int, 4u> stacker(c.step);
        stacker[0] = 7;
        stacker[c.position] = 9;
        EXPECT_EQ(stacker.Capacity(), c.capacity) << c.step << "/" << c.position;
        EXPECT_EQ(stacker[0], 7);
        EXPECT_EQ(stacker[c.position], 9);
    }
    zStacker<int, 4u> stacker;
    stacker.do_reallocate(3);
    EXPECT_FALSE(stacker.OnHeap());
}

} // namespace
