#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/Images/VideoAssetSampleImages.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"
#include "graphics/grImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Orvelle::Kiv;

namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 5;

// Premultiplied 0xAARRGGBB: opaque, half covered, empty and opaque white, so
// that a lost alpha, an unmultiplied colour or swapped channels all show.
constexpr uint32_t kColours[] = {0xFF204080u, 0x80402010u, 0x00000000u, 0xFFFFFFFFu};

uint32_t ColourAt(int x, int y) {
    return kColours[(x + 2 * y) % 4];
}

grImageRef MakePicture(int width, int height) {
    grImageRef image = grImageCreate(width, height);
    if (image == nullptr) return nullptr;
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(rowBytes) * y)[x] = ColourAt(x, y);
    return image;
}

struct PictureCase {
    const char* name;
    float pointScale; // points per pixel of the picture's size
};

TEST(VideoAssetSampleFromPicture, PixelsAlphaFirstAndTheSampleDescribed) {
    const PictureCase cases[] = {{"72 dpi", 1.0f}, {"144 dpi: drawn at its pixel size", 0.5f}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        grImageRef image = MakePicture(kWidth, kHeight);
        ASSERT_NE(image, nullptr);
        grImageSetSize(image, kWidth * c.pointScale, kHeight * c.pointScale);
        RObject<CVideoAssetSample> sample;
        const int result = CreateVideoAssetSampleFromCGImageRef(image, sample);
        grImageRelease(image);
        ASSERT_EQ(result, 0);
        ASSERT_NE(sample, nullptr);

        EXPECT_EQ(sample->GetFrameNumber(), 0);
        EXPECT_EQ(sample->GetTrackIndex(), 1);
        EXPECT_EQ(sample->GetFormat(), 32u);
        EXPECT_EQ(sample->GetTime(), 0.0);
        RObject<CVideoProperties> properties(sample->GetProperties());
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(properties->GetFormat(), 32u);
        EXPECT_EQ(properties->GetTimeScale(), 1);
        EXPECT_EQ(properties->GetWidth(), kWidth);
        EXPECT_EQ(properties->GetHeight(), kHeight);

        pxBuffer* buffer = sample->GetPixelBuffer();
        ASSERT_NE(buffer, nullptr);
        EXPECT_FALSE(pxBufferIsLocked(buffer)) << "left locked";
        EXPECT_EQ(pxBufferGetPixelFormat(buffer), uint32_t(pxFormat32ARGB));
        EXPECT_EQ(pxBufferGetWidth(buffer), kWidth);
        EXPECT_EQ(pxBufferGetHeight(buffer), kHeight);
        std::string space;
        int mode = -1;
        EXPECT_EQ(pxBufferCopyAttachment(buffer, CVideoAssetSample::ColorSpaceKey, &space, &mode), 0);
        EXPECT_EQ(space, DeviceRgbColorSpace);
        EXPECT_EQ(mode, pxAttachmentShouldPropagate);

        ASSERT_EQ(pxBufferLockBaseAddress(buffer, pxLockReadOnly), 0);
        const auto* base = static_cast<const uint8_t*>(pxBufferGetBaseAddress(buffer));
        const int rowBytes = pxBufferGetBytesPerRow(buffer);
        ASSERT_GE(rowBytes, kWidth * 4);
        int wrong = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                const uint8_t* p = base + static_cast<size_t>(rowBytes) * y + x * 4;
                const uint32_t want = ColourAt(x, y);
                const uint8_t expected[4] = {uint8_t(want >> 24), uint8_t(want >> 16), uint8_t(want >> 8),
                                             uint8_t(want)};
                for (int k = 0; k < 4; k++)
                    if (p[k] != expected[k] && ++wrong <= 8)
                        ADD_FAILURE() << "pixel " << x << "," << y << " byte " << k << ": " << int(p[k])
                                      << " instead of " << int(expected[k]);
            }
        EXPECT_EQ(wrong, 0);
        pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);

        // The frame holds the same buffer the sample shows.
        CVideoSample* frame = nullptr;
        ASSERT_EQ(sample->GetVideoSample(frame), 0);
        RObject<CVideoSample> held(frame);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->HasDataReference());
        EXPECT_EQ(held->GetTime(), 0);
        pxBufferRelease(buffer);
    }
}

TEST(VideoAssetSampleFromPicture, RefusalsLeaveTheHandleAlone) {
    RObject<CVideoAssetSample> earlier(new CVideoAssetSample());
    RObject<CVideoAssetSample> handle(earlier);
    EXPECT_EQ(CreateVideoAssetSampleFromCGImageRef(nullptr, handle), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(handle.ObjectPointer(), earlier.ObjectPointer());

    // Wider than any video frame: no properties describe it.
    grImageRef wide = MakePicture(CVideoProperties::MaximumWidth + 8, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(CreateVideoAssetSampleFromCGImageRef(wide, handle), RESULT_ERROR);
    grImageRelease(wide);
    EXPECT_EQ(handle.ObjectPointer(), earlier.ObjectPointer());
}

} // namespace
