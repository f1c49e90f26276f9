#include "moYCbCrMatrix.h"

#include <gtest/gtest.h>

TEST(YCbCrMatrix, TheCodeNamedElseByHeight) {
    const unsigned r709 = z4CC("r709"), r601 = z4CC("r601");
    const struct {
        unsigned code;
        int height;
        unsigned matrix;
    } cases[] = {
        {r709, 480, r709},
        {r601, 1080, r601},
        {z4CC("n601"), 720, r601},
        {z4CC("p601"), 1080, r601},
        {0, 720, r709},
        {0, 1080, r709},
        {0, 719, r601},
        {0, 576, r601},
        {z4CC("sRGB"), 1080, r709},
        {z4CC("sRGB"), 480, r601},
        {0, 0, r601},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moYCbCrMatrix::For(c.code, c.height), c.matrix)
            << std::hex << c.code << std::dec << " " << c.height;
    EXPECT_TRUE(moYCbCrMatrix::IsNamed(z4CC("p601")));
    EXPECT_FALSE(moYCbCrMatrix::IsNamed(z4CC("sRGB")));
    EXPECT_FALSE(moYCbCrMatrix::IsNamed(0));
}
