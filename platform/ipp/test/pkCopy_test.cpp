#include "ipp/pkCopy.h"
#include "ipp/pkYCbCr.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class pkCopyTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

TEST_P(pkCopyTest, Set16WritesTheValueAtAnyAlignment) {
    for (uint16_t value : {uint16_t(0x8010), uint16_t(0x7F7F), uint16_t(0)}) {
        for (int offset = 0; offset < 2; ++offset) {
            for (int count : {1, 31, 32, 33, 100}) {
                Guarded buffer(2 * count + 2);
                ASSERT_EQ(pkSet16(value, buffer.data() + offset, count), pkOk);
                for (int i = 0; i < count; ++i) {
                    uint16_t got;
                    std::memcpy(&got, buffer.data() + offset + 2 * i, 2);
                    ASSERT_EQ(got, value) << "element " << i << " of " << count;
                }
                // Nothing beyond the count.
                EXPECT_EQ(buffer[offset + 2 * count], 0xCD);
                EXPECT_EQ(buffer[0], offset ? 0xCD : (value & 255));
                EXPECT_TRUE(buffer.GuardsIntact());
            }
        }
    }
}

TEST_P(pkCopyTest, ImageCopiesTouchOnlyTheRowsBytes) {
    struct Case {
        int width, height, srcStep, dstStep, bytesPerPixel;
    };
    const Case cases[] = {
        {13, 4, 13, 13, 1}, {13, 4, 20, 17, 1}, {7, 3, 28, 28, 4}, {7, 3, 31, 40, 4}, {1, 1, 4, 4, 4},
    };
    for (const Case& c : cases) {
        Guarded src(c.srcStep * c.height), dst(c.dstStep * c.height);
        src.Randomise(c.width);
        const pkSize size{c.width, c.height};
        ASSERT_EQ(
            (c.bytesPerPixel == 1 ? pkCopyC1 : pkCopyC4)(src.data(), c.srcStep, dst.data(), c.dstStep, size),
            pkOk);
        const int rowBytes = c.width * c.bytesPerPixel;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.dstStep; ++x)
                ASSERT_EQ(dst[y * c.dstStep + x], x < rowBytes ? src[y * c.srcStep + x] : 0xCD)
                    << "row " << y << " byte " << x;
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

// Each row's bytes wherever the target lies past the source modulo the page: just past it the
// copy leaves the library for its own block loop, which must give the same bytes, start and end
// where the row does, and leave the padding between rows alone.
TEST_P(pkCopyTest, ImagesCopyWhereverTheTargetLiesInThePage) {
    struct Case {
        const char* what;
        int rowBytes, height, srcStep, dstStep;
    };
    const Case cases[] = {
        {"gap-free block", 4100, 3, 4100, 4100},    {"padded rows", 200, 4, 256, 256},
        {"wider target rows", 7681, 2, 7681, 7744}, {"upside down", 130, 3, -160, 144},
        {"one short row", 65, 1, 65, 65},
    };
    const int distances[] = {0, 1, 15, 16, 31, 32, 48, 63, 64, 65, 2048, 4095};
    for (const Case& c : cases)
        for (int ahead : distances) {
            SCOPED_TRACE(std::string(c.what) + ", target " + std::to_string(ahead) + " past the source");
            const size_t srcBytes = size_t(std::abs(c.srcStep)) * c.height;
            const size_t dstBytes = size_t(c.dstStep) * c.height;
            Guarded src(srcBytes), dst(dstBytes + 4096);
            src.Randomise(c.rowBytes + ahead);
            const uint8_t* first = c.srcStep < 0 ? src.data() + srcBytes + c.srcStep : src.data();
            const size_t at =
                (reinterpret_cast<uintptr_t>(first) + ahead - reinterpret_cast<uintptr_t>(dst.data())) & 4095;
            uint8_t* target = dst.data() + at;
            ASSERT_EQ(pkCopyRows(first, c.srcStep, target, c.dstStep, c.rowBytes, c.height), pkOk);
            for (int y = 0; y < c.height; ++y) {
                const uint8_t* in = first + ptrdiff_t(c.srcStep) * y;
                const uint8_t* out = target + ptrdiff_t(c.dstStep) * y;
                ASSERT_EQ(std::memcmp(out, in, c.rowBytes), 0) << "row " << y;
                for (int x = c.rowBytes; x < c.dstStep; ++x)
                    ASSERT_EQ(out[x], 0xCD) << "row " << y << " padding byte " << x;
            }
            for (size_t i = 0; i < at; ++i)
                ASSERT_EQ(dst[i], 0xCD) << "byte " << i << " before the image";
            for (size_t i = at + dstBytes; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], 0xCD) << "byte " << i - at - dstBytes << " after the image";
            EXPECT_TRUE(dst.GuardsIntact());
        }
}

TEST_P(pkCopyTest, OrSetsTheGivenBitsOfEveryPixel) {
    const int width = 37, height = 3, step = 152;
    Guarded image(step * height);
    image.Randomise(3);
    const std::vector<uint8_t> before = image.Contents();
    const uint8_t value[4] = {0x01, 0x00, 0x80, 0xFF};
    ASSERT_EQ(pkOrC4I(value, image.data(), step, {width, height}), pkOk);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < step; ++x) {
            const size_t i = y * step + x;
            ASSERT_EQ(image[i], x < width * 4 ? uint8_t(before[i] | value[x % 4]) : before[i]);
        }
    EXPECT_TRUE(image.GuardsIntact());
}

TEST_P(pkCopyTest, MirrorReversesTheRowsAndKeepsTheDestinationsFourthBytes) {
    for (int width : {1, 2, 15, 16, 17, 40}) {
        const int height = 5, srcStep = width * 4 + 3, dstStep = width * 4 + 8;
        Guarded src(srcStep * height), dst(dstStep * height);
        src.Randomise(width), dst.Randomise(width + 50);
        const std::vector<uint8_t> before = dst.Contents();
        ASSERT_EQ(pkMirrorRowsAC4(src.data(), srcStep, dst.data(), dstStep, {width, height}), pkOk);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < dstStep; ++x) {
                const size_t i = y * dstStep + x;
                const bool colour = x < width * 4 && x % 4 != 3;
                ASSERT_EQ(dst[i], colour ? src[(height - 1 - y) * srcStep + x] : before[i])
                    << "width " << width << " row " << y << " byte " << x;
            }
        EXPECT_TRUE(dst.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, pkCopyTest, testing::ValuesIn(AvailableLevels()),
                         [](const auto& info) { return LevelName(info.param); });

TEST(pkCopyBytes, CopyZeroAndOverlap) {
    Guarded src(100), dst(100);
    src.Randomise(1);
    ASSERT_EQ(pkCopy(src.data(), dst.data() + 10, 80), pkOk);
    EXPECT_EQ(std::memcmp(dst.data() + 10, src.data(), 80), 0);
    EXPECT_EQ(dst[9], 0xCD);
    EXPECT_EQ(dst[90], 0xCD);

    // Overlapping ranges copy as if through a temporary.
    const std::vector<uint8_t> original = src.Contents();
    ASSERT_EQ(pkCopy(src.data(), src.data() + 1, 99), pkOk);
    EXPECT_EQ(std::memcmp(src.data() + 1, original.data(), 99), 0);

    ASSERT_EQ(pkZero(dst.data() + 5, 50), pkOk);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(dst[i], i >= 5 && i < 55 ? 0 : (i >= 10 && i < 90 ? original[i - 10] : 0xCD));
    EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact());
}

TEST(pkCopyBytes, MallocAlignsAndRefusesEmptyRequests) {
    for (int len : {1, 63, 4096, 1 << 20}) {
        void* block = pkMalloc(len);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        std::memset(block, 1, len);
        pkFree(block);
    }
    EXPECT_EQ(pkMalloc(0), nullptr);
    EXPECT_EQ(pkMalloc(-5), nullptr);
    pkFree(nullptr);
}

TEST(pkCopyArguments, BadArgumentsAreRefusedWithoutWriting) {
    Guarded src(256), dst(256);
    src.Randomise(2);
    const uint8_t value[4] = {0, 0, 0, 255};
    struct Case {
        const char* what;
        int status;
        int got;
    };
    const Case cases[] = {
        {"copy null source", pkErrNull, pkCopy(nullptr, dst.data(), 4)},
        {"copy null destination", pkErrNull, pkCopy(src.data(), nullptr, 4)},
        {"copy zero bytes", pkErrSize, pkCopy(src.data(), dst.data(), 0)},
        {"copy negative count", pkErrSize, pkCopy(src.data(), dst.data(), -1)},
        {"zero null", pkErrNull, pkZero(nullptr, 4)},
        {"zero negative count", pkErrSize, pkZero(dst.data(), -4)},
        {"set16 null", pkErrNull, pkSet16(1, nullptr, 4)},
        {"set16 zero count", pkErrSize, pkSet16(1, dst.data(), 0)},
        {"C1 null source", pkErrNull, pkCopyC1(nullptr, 8, dst.data(), 8, {8, 2})},
        {"C1 zero width", pkErrSize, pkCopyC1(src.data(), 8, dst.data(), 8, {0, 2})},
        {"C1 zero height", pkErrSize, pkCopyC1(src.data(), 8, dst.data(), 8, {8, 0})},
        {"C1 short source step", pkErrStride, pkCopyC1(src.data(), 7, dst.data(), 8, {8, 2})},
        {"C1 short destination step", pkErrStride, pkCopyC1(src.data(), 8, dst.data(), 7, {8, 2})},
        {"C4 short destination step", pkErrStride, pkCopyC4(src.data(), 32, dst.data(), 31, {8, 2})},
        {"C4 negative step", pkErrStride, pkCopyC4(src.data(), -32, dst.data(), 32, {8, 2})},
        // A width whose row overflows 32 bits is refused by the step check.
        {"C4 huge width", pkErrStride, pkCopyC4(src.data(), 32, dst.data(), 32, {0x40000001, 1})},
        {"or null value", pkErrNull, pkOrC4I(nullptr, dst.data(), 32, {8, 2})},
        {"or null image", pkErrNull, pkOrC4I(value, nullptr, 32, {8, 2})},
        {"or short step", pkErrStride, pkOrC4I(value, dst.data(), 31, {8, 2})},
        {"or negative width", pkErrSize, pkOrC4I(value, dst.data(), 32, {-8, 2})},
        {"mirror null destination", pkErrNull, pkMirrorRowsAC4(src.data(), 32, nullptr, 32, {8, 2})},
        {"mirror zero height", pkErrSize, pkMirrorRowsAC4(src.data(), 32, dst.data(), 32, {8, 0})},
        {"mirror short source step", pkErrStride, pkMirrorRowsAC4(src.data(), 31, dst.data(), 32, {8, 2})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.status) << c.what;
    EXPECT_EQ(dst.Contents(), std::vector<uint8_t>(256, 0xCD));
    EXPECT_TRUE(dst.GuardsIntact());
}

} // namespace
