#pragma once

// Runs a kernel once per instruction-set level on the same input: every level must
// give the same bytes as the first, and none may write outside its output.

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

inline void SameAtEveryLevel(size_t outBytes, const std::function<int(uint8_t*)>& run) {
    std::vector<uint8_t> first;
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        Guarded out(outBytes);
        ASSERT_EQ(run(out.data()), pkOk) << LevelName(level);
        EXPECT_TRUE(out.GuardsIntact()) << LevelName(level);
        if (first.empty())
            first = out.Contents();
        else
            EXPECT_EQ(out.Contents(), first) << LevelName(level);
    }
}
