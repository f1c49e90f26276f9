// A subtitle read from a file and converted to a bitmap is laid over the
// processed picture where its cue places it, premultiplied over what was there.
#include "AssetTestFiles.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Bgra = FourCharCode("BGRA");

// A picture whose every pixel differs from its neighbours: an opaque gradient.
uint32_t Known(int x, int y) {
    return 0xFF000000u | uint32_t((x * 7) & 255) << 16 | uint32_t((y * 5) & 255) << 8 |
           uint32_t((x + y) & 255);
}

RObject<CVideoSample> KnownPicture(int width, int height) {
    RObject<CByteArray> bytes(new CByteArray(width * height * 4));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32_t value = Known(x, y);
            memcpy(bytes->GetData() + (int64_t{y} * width + x) * 4, &value, 4);
        }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

RObject<CAssetVideoProcessorIPP> Processor(int width, int height, int targetWidth, int targetHeight) {
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(Bgra);
    input->SetWidth(width);
    input->SetHeight(height);
    input->SetTimeScale(25);
    input->SetFrameDuration(1);
    RObject<CAssetVideoProcessorIPP> processor(CAssetVideoProcessorIPP::Create());
    EXPECT_EQ(processor->SetInputProperties(input), 0);
    EXPECT_EQ(processor->SetTargetDimensions(targetWidth, targetHeight), 0);
    EXPECT_EQ(processor->Begin(), 0);
    return processor;
}

// The pixels of a picture, row after row without padding.
std::vector<uint32_t> PixelsOf(CVideoSample* picture, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    for (int y = 0; y < height; y++)
        memcpy(&pixels[static_cast<size_t>(y) * width], locked->GetData() + int64_t{y} * locked->GetStride(),
               static_cast<size_t>(width) * 4);
    return pixels;
}

class SubtitleOverlay : public ::testing::Test {
protected:
    static constexpr int Width = 1280;
    static constexpr int Height = 720;

    static void SetUpTestSuite() {
        ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("vtt "),
                                     "WebVTT Container Reader");
        ComponentCatalogue::Register(ComponentKind::SubtitleConverter, FourCharCode("vtbm"), "VTT");
        folder = new TempFolder();
        const std::string text = "WEBVTT\n\n00:01.000 --> 00:03.000 line:80%,start\nLow on the screen\n";
        WriteFile(folder->Path("low.vtt"), std::vector<unsigned char>(text.begin(), text.end()));
    }
    static void TearDownTestSuite() { delete folder; }

    // The cue drawn on a canvas of the given size.
    static RObject<CSubtitleSample> Cue(int width, int height) {
        RObject<CAssetReader2> reader(MediaTest::OpenIndexed(folder->Path("low.vtt")));
        if (reader == nullptr) return {};
        RObject<CAssetSubtitleConverter> converter(reader->CreateSubtitleConverter(0));
        RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
        converter->SetGraphicsContext(context);
        converter->SetProperty("subtitle.bitmap.width", width);
        converter->SetProperty("subtitle.bitmap.height", height);
        EXPECT_EQ(converter->Begin(), 0);
        CSubtitleSample* sample = nullptr;
        EXPECT_EQ(converter->ReadSampleAtTime(2000, sample), 0);
        return RObject<CSubtitleSample>(sample);
    }

    static TempFolder* folder;
};

TempFolder* SubtitleOverlay::folder = nullptr;

TEST_F(SubtitleOverlay, TheCueLandsBelowItsLineBlendedOverThePicture) {
    RObject<CSubtitleSample> cue(Cue(Width, Height));
    ASSERT_NE(cue, nullptr);
    // The subtitle's own picture, premultiplied BGRA.
    pxBuffer* buffer = CAssetSubtitleReader::CopyImageBufferRef(cue);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(pxBufferGetWidth(buffer), Width);
    ASSERT_EQ(pxBufferLockBaseAddress(buffer, 0), 0);
    std::vector<unsigned char> overlay(static_cast<size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; y++)
        memcpy(&overlay[static_cast<size_t>(y) * Width * 4],
               static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer)) +
                   int64_t{y} * pxBufferGetBytesPerRow(buffer),
               static_cast<size_t>(Width) * 4);
    pxBufferUnlockBaseAddress(buffer, 0);
    pxBufferRelease(buffer);

    RObject<CAssetVideoProcessorIPP> processor(Processor(Width, Height, Width, Height));
    RObject<CVideoSample> known(KnownPicture(Width, Height));
    ASSERT_EQ(processor->AddSourceSample(known, cue), 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(processor->GetTargetSample(out), 0);
    RObject<CVideoSample> result(out);
    const std::vector<uint32_t> pixels = PixelsOf(result, Width, Height);

    int changed = 0, top = Height, left = Width, right = -1, worst = 0;
    for (int y = 0; y < Height; y++)
        for (int x = 0; x < Width; x++) {
            const unsigned char* s = &overlay[(static_cast<size_t>(y) * Width + x) * 4];
            const uint32_t before = Known(x, y);
            const uint32_t after = pixels[static_cast<size_t>(y) * Width + x];
            for (int c = 0; c < 4; c++) {
                const double d = (before >> (8 * c)) & 255;
                const double expected = s[c] + d * (255 - s[3]) / 255.0;
                worst =
                    std::max(worst, static_cast<int>(std::fabs(expected - ((after >> (8 * c)) & 255)) + 0.5));
            }
            if (after != before) {
                changed++;
                top = std::min(top, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_LE(worst, 1);
    // Text is drawn, and nothing above the cue's line at 80% of the height.
    EXPECT_GT(changed, 500);
    EXPECT_GE(top, Height * 8 / 10);
    EXPECT_LT(top, Height * 9 / 10);
    // A cue without a position is centred.
    EXPECT_NEAR((left + right) / 2.0, Width / 2.0, Width / 40.0);

    // The overlay stays for the following pictures of the same subtitle.
    ASSERT_EQ(processor->AddSourceSample(known, cue), 0);
    ASSERT_EQ(processor->GetTargetSample(out), 0);
    RObject<CVideoSample> again(out);
    EXPECT_EQ(PixelsOf(again, Width, Height), pixels);
}

TEST_F(SubtitleOverlay, WhatCannotBeLaidOverLeavesThePictureOrRefusesIt) {
    RObject<CVideoSample> known(KnownPicture(320, 180));
    std::vector<uint32_t> plain(320 * 180);
    for (int y = 0; y < 180; y++)
        for (int x = 0; x < 320; x++)
            plain[static_cast<size_t>(y) * 320 + x] = Known(x, y);

    // A gap between cues, and a payload that is not a drawn scene: nothing shows.
    RObject<CSubtitleSample> gap(new CSubtitleSample(1000));
    RObject<CSubtitleSample> bytes(new CSubtitleSample(1000));
    RObject<CBufferDataReference> payload(new CBufferDataReference(RObject<CByteArray>(new CByteArray(16))));
    bytes->SetDataReference(payload);
    for (CSubtitleSample* subtitle : {gap.ObjectPointer(), bytes.ObjectPointer()}) {
        RObject<CAssetVideoProcessorIPP> processor(Processor(320, 180, 320, 180));
        ASSERT_EQ(processor->AddSourceSample(known, subtitle), 0);
        CVideoSample* out = nullptr;
        ASSERT_EQ(processor->GetTargetSample(out), 0);
        RObject<CVideoSample> result(out);
        EXPECT_EQ(PixelsOf(result, 320, 180), plain);
    }

    // A canvas of another size than the target: the picture is refused and nothing queued.
    RObject<CSubtitleSample> small(Cue(640, 360));
    ASSERT_NE(small, nullptr);
    RObject<CAssetVideoProcessorIPP> processor(Processor(320, 180, 1280, 720));
    EXPECT_EQ(processor->AddSourceSample(known, small), RESULT_BAD_ORDER_ERROR);
    CVideoSample* out = nullptr;
    EXPECT_EQ(processor->GetTargetSample(out), RESULT_BAD_ORDER_ERROR);
    // Without the subtitle the same processor works again.
    EXPECT_EQ(processor->AddSourceSample(known, nullptr), 0);
    EXPECT_EQ(processor->GetTargetSample(out), 0);
    ReleaseReference(out);
}

} // namespace
