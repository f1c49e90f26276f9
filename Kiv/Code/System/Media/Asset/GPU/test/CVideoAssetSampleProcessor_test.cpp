// The graphics processor's picture work on video asset samples: its
// parameters, the frames it passes on untouched, its pictures against the
// CPU processor's, field pictures, the subtitle laid over, the surfaces its
// pictures leave in and the colour matching of both graphics processors,
// checked against zscale.
#include "CByteArray.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/Asset/CSubtitleAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/GPU/CAssetVideoProcessorCI.h"
#include "Media/Asset/GPU/CVideoAssetSampleProcessor.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"
#include "coreimage/ciImage.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Pixels = std::vector<unsigned char>;

// Smooth gradients with a checkerboard in red, rows top first, BGRA.
Pixels Gradient(int width, int height) {
    Pixels p(size_t(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char* q = &p[(size_t(y) * width + x) * 4];
            q[0] = static_cast<unsigned char>(x * 255 / (width - 1));
            q[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            q[2] = ((x / 16 + y / 16) % 2) != 0 ? 200 : 40;
            q[3] = 255;
        }
    return p;
}

// Even rows from one picture, odd rows from a very different one.
Pixels Woven(int width, int height) {
    Pixels p = Gradient(width, height);
    for (int y = 1; y < height; y += 2)
        for (int x = 0; x < width; x++) {
            unsigned char* q = &p[(size_t(y) * width + x) * 4];
            q[0] = static_cast<unsigned char>(255 - q[0]);
            q[2] = 220;
        }
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x++)
            p[(size_t(y) * width + x) * 4 + 2] = 30;
    return p;
}

RObject<CVideoProperties> Bgra(int width, int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("BGRA"));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetTimeScale(2500);
    properties->SetFrameDuration(100);
    return properties;
}

RObject<CVideoSample> Frame(const Pixels& pixels, int width) {
    RObject<CByteArray> bytes(new CByteArray(pixels.data(), static_cast<int>(pixels.size())));
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 100, 0));
    picture->SetTime(700);
    picture->SetDataReference(reference);
    return picture;
}

// A frame as an asset reader hands it out, its buffer tagged with a colour space.
RObject<CVideoAssetSample> AssetFrame(const Pixels& pixels, int width, int height, int number = 7,
                                      const char* space = nullptr) {
    RObject<CVideoAssetSample> sample(new CVideoAssetSample());
    EXPECT_EQ(sample->SetVideoSample(Bgra(width, height), Frame(pixels, width), number, 0, false), 0);
    sample->AssignColorSpace(space);
    return sample;
}

// The frame's pixels, rows packed; empty without a buffer of that size.
Pixels PixelsOf(pxBuffer* buffer, int width, int height) {
    Pixels out;
    if (buffer == nullptr || pxBufferGetWidth(buffer) != width || pxBufferGetHeight(buffer) != height ||
        pxBufferLockBaseAddress(buffer, pxLockReadOnly) != pxOK)
        return out;
    const auto* base = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
    for (int y = 0; y < height; y++)
        out.insert(out.end(), base + int64_t{y} * pxBufferGetBytesPerRow(buffer),
                   base + int64_t{y} * pxBufferGetBytesPerRow(buffer) + 4 * width);
    pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    return out;
}

Pixels PixelsOf(CVideoAssetSample* sample, int width, int height) {
    pxBuffer* buffer = sample->GetPixelBuffer();
    Pixels out = PixelsOf(buffer, width, height);
    pxBufferRelease(buffer);
    return out;
}

Pixels Mirrored(const Pixels& in, int width) {
    Pixels out(in.size());
    const int height = static_cast<int>(in.size() / (size_t(width) * 4));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(&out[(size_t(y) * width + x) * 4], &in[(size_t(y) * width + width - 1 - x) * 4], 4);
    return out;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

// Over the bytes of the channels in the mask (bit c for byte c of a pixel).
Difference Compare(const Pixels& a, const Pixels& b, unsigned channels = 15) {
    if (a.size() != b.size() || a.empty()) return {256, 256};
    Difference d;
    double total = 0;
    size_t counted = 0;
    for (size_t i = 0; i < a.size(); i++) {
        if ((channels >> (i % 4) & 1) == 0) continue;
        const int e = std::abs(int(a[i]) - int(b[i]));
        d.worst = std::max(d.worst, e);
        total += e;
        counted++;
    }
    d.mean = total / counted;
    return d;
}

struct Job {
    int width, height, targetWidth, targetHeight, mode;
    int deinterlacing = 0;
    int rotation = 0;
    bool horizontalFlip = false, verticalFlip = false;
};

int Configure(CVideoAssetSampleProcessor& processor, const Job& s) {
    int result = processor.SetSourceDimensions(s.width, s.height);
    if (result >= 0) result = processor.SetTargetDimensions(s.targetWidth, s.targetHeight);
    if (result >= 0) result = processor.SetResizeMode(s.mode, 0.2, 0.4, 0.6, 1.0);
    if (result >= 0) result = processor.SetDeinterlacingMode(s.deinterlacing);
    if (result >= 0) result = processor.SetRotation(s.rotation, s.horizontalFlip, s.verticalFlip);
    if (result >= 0) result = processor.Begin();
    return result;
}

// Every picture the processor makes of one frame.
std::vector<RObject<CVideoAssetSample>> ProcessAll(CVideoAssetSampleProcessor& processor,
                                                   CVideoAssetSample* frame,
                                                   CSubtitleAssetSample* subtitle = nullptr) {
    std::vector<RObject<CVideoAssetSample>> made;
    EXPECT_EQ(processor.AddSourceSample(frame, subtitle), 0);
    for (;;) {
        CVideoAssetSample* out = nullptr;
        if (processor.GetTargetSample(out) < 0) break;
        made.emplace_back(out);
    }
    return made;
}

// The CPU processor's picture of the same frame.
Pixels Cpu(const Pixels& pixels, const Job& s) {
    RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
    EXPECT_EQ(cpu->SetInputProperties(Bgra(s.width, s.height)), 0);
    EXPECT_EQ(cpu->SetTargetDimensions(s.targetWidth, s.targetHeight), 0);
    EXPECT_EQ(cpu->SetResizeMode(s.mode, 0.2, 0.4, 0.6, 1.0), 0);
    EXPECT_EQ(cpu->Begin(), 0);
    EXPECT_EQ(cpu->AddSourceSample(Frame(pixels, s.width), nullptr), 0);
    CVideoSample* out = nullptr;
    EXPECT_EQ(cpu->GetTargetSample(out), 0);
    RObject<CVideoSample> held(out);
    Pixels result;
    if (out == nullptr) return result;
    RObject<CLockedDataReference> locked(out->GetLockedDataReference());
    const int stride = locked->GetStride() > 0 ? locked->GetStride() : 4 * s.targetWidth;
    for (int y = 0; y < s.targetHeight; y++)
        result.insert(result.end(), locked->GetData() + int64_t{y} * stride,
                      locked->GetData() + int64_t{y} * stride + 4 * s.targetWidth);
    return result;
}

TEST(VideoAssetSampleProcessing, SettersCheckTheirValuesThenTheOrder) {
    CVideoAssetSampleProcessor processor;
    int mode = 0;
    EXPECT_EQ(processor.GetProcessingMode(mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(processor.SetReinterlacingMode(1), RESULT_NOT_IMPLEMENTED);
    EXPECT_EQ(processor.GetReinterlacingMode(mode), RESULT_NOT_IMPLEMENTED);
    // Nothing to make pictures of yet.
    EXPECT_EQ(processor.Begin(), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.SetSourceDimensions(0, 10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetSourceFrameRate(25, 0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetRotation(45, false, false), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetRotation(270, false, false), 0);
    EXPECT_EQ(processor.SetRotation(0, false, false), 0);
    // A crop reaching beyond the source is refused at Begin.
    EXPECT_EQ(processor.SetSourceDimensions(64, 48), 0);
    EXPECT_EQ(processor.SetTargetDimensions(64, 48), 0);
    EXPECT_EQ(processor.SetCrop(Rectangle<short>(0, 60, 0, 64)), 0);
    EXPECT_EQ(processor.Begin(), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetCrop(Rectangle<short>(0, 40, 10, 30)), 0);
    ASSERT_EQ(processor.Begin(), 0);
    // While begun: values still checked first, then every setter refused.
    EXPECT_EQ(processor.SetTargetDimensions(-1, 5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetPreviewDimensions(0, 5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor.SetCrop(Rectangle<short>()), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.SetTargetDimensions(32, 24), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.SetColorSpace("HDTV"), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.SetProcessingMode(1), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.SetSubtitleSample(nullptr), 0);
    EXPECT_EQ(processor.AddSourceSample(nullptr, nullptr), RESULT_ARGUMENT_NULL);
    CVideoAssetSample* none = nullptr;
    EXPECT_EQ(processor.GetTargetSample(none), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.GetWillPassthroughState(nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(processor.End(), 0);
    bool passes = true;
    EXPECT_EQ(processor.GetWillPassthroughState(&passes), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor.AddSourceSample(AssetFrame(Gradient(64, 48), 64, 48), nullptr),
              RESULT_BAD_ORDER_ERROR);
}

// Frames the processor cannot read are refused and nothing is queued.
TEST(VideoAssetSampleProcessing, FramesWithoutPixelsAreRefused) {
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(Configure(processor, {64, 48, 32, 24, 4}), 0);
    RObject<CVideoAssetSample> bare(new CVideoAssetSample());
    ASSERT_EQ(bare->SetVideoSample(Bgra(64, 48), Frame(Gradient(64, 48), 64), 1, 0, true), 0);
    EXPECT_EQ(processor.AddSourceSample(bare, nullptr), RESULT_BAD_ORDER_ERROR);
    RObject<CVideoAssetSample> empty(new CVideoAssetSample());
    EXPECT_EQ(processor.AddSourceSample(empty, nullptr), RESULT_BAD_ORDER_ERROR);
    CVideoAssetSample* out = nullptr;
    EXPECT_EQ(processor.GetTargetSample(out), RESULT_BAD_ORDER_ERROR);
    // Field pictures need a frame of at least two rows.
    CVideoAssetSampleProcessor fields;
    ASSERT_EQ(Configure(fields, {64, 1, 64, 2, 4, 2}), 0);
    EXPECT_EQ(fields.AddSourceSample(AssetFrame(Pixels(64 * 4, 9), 64, 1), nullptr), RESULT_BAD_ORDER_ERROR);
    // A target beyond what a picture may be cannot begin.
    CVideoAssetSampleProcessor huge;
    EXPECT_EQ(Configure(huge, {64, 48, 20000, 48, 4}), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(VideoAssetSampleProcessing, AFrameNeedingNoWorkIsHandedOnAsItCame) {
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(Configure(processor, {64, 48, 64, 48, 4}), 0);
    bool passes = false;
    ASSERT_EQ(processor.GetWillPassthroughState(&passes), 0);
    EXPECT_TRUE(passes);
    RObject<CVideoAssetSample> frame(AssetFrame(Gradient(64, 48), 64, 48));
    const auto made = ProcessAll(processor, frame);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].ObjectPointer(), frame.ObjectPointer());
}

// Resize modes, crops and turns against the CPU processor's pictures (the
// turns against the CPU picture turned here).
TEST(VideoAssetSampleProcessing, PicturesMatchTheCpuProcessor) {
    const struct {
        const char* name;
        Job setup;
        int worst; // of the smooth channels, away from the picture's edges
    } cases[] = {
        {"stretch down", {160, 120, 100, 75, 4}, 3},
        {"fit into a wider frame", {160, 120, 200, 100, 2}, 3},
        {"fill a taller frame", {160, 120, 100, 150, 3}, 3},
        {"unscaled in the fill colour", {64, 48, 160, 90, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Job& s = c.setup;
        const Pixels source = Gradient(s.width, s.height);
        const Pixels expected = Cpu(source, s);
        CVideoAssetSampleProcessor processor;
        ASSERT_EQ(Configure(processor, s), 0);
        const auto made = ProcessAll(processor, AssetFrame(source, s.width, s.height));
        ASSERT_EQ(made.size(), 1u);
        const Pixels got = PixelsOf(made[0], s.targetWidth, s.targetHeight);
        ASSERT_EQ(got.size(), expected.size());
        // Placement: the columns and rows two pixels inside each edge, where
        // the two resamplers' rounding of the picture's border does not reach.
        Pixels inner, innerExpected;
        for (int y = 2; y < s.targetHeight - 2; y++)
            for (int x = 2; x < s.targetWidth - 2; x++)
                for (int k = 0; k < 4; k++) {
                    inner.push_back(got[(size_t(y) * s.targetWidth + x) * 4 + k]);
                    innerExpected.push_back(expected[(size_t(y) * s.targetWidth + x) * 4 + k]);
                }
        const Difference smooth = Compare(innerExpected, inner, 0b1011);
        EXPECT_LT(smooth.mean, 1.5);
        EXPECT_LT(Compare(innerExpected, inner, 0b0100).mean, 12.0);
        if (c.worst == 0) {
            EXPECT_EQ(Compare(expected, got).worst, 0);
        }
        RObject<CVideoProperties> properties(made[0]->GetProperties());
        EXPECT_EQ(properties->GetWidth(), s.targetWidth);
        EXPECT_EQ(properties->GetFormat(), FourCharCode("BGRA"));
        EXPECT_EQ(made[0]->GetFrameNumber(), 7);
        EXPECT_EQ(made[0]->GetTime(), 700);
    }
}

TEST(VideoAssetSampleProcessing, TurnsAndFlipsMoveEveryPixel) {
    const int w = 24, h = 16;
    const Pixels source = Gradient(w, h);
    auto at = [&](int x, int y) { return &source[(size_t(y) * w + x) * 4]; };
    const struct {
        const char* name;
        int rotation;
        bool horizontal, vertical;
        // Where the output's pixel (x, y) comes from, rows from the top.
        std::pair<int, int> (*from)(int x, int y, int w, int h);
    } cases[] = {
        {"mirrored", 0, true, false,
         [](int x, int y, int w, int) {
             return std::pair{w - 1 - x, y};
         }},
        {"upside down", 0, false, true,
         [](int x, int y, int, int h) {
             return std::pair{x, h - 1 - y};
         }},
        {"half turn", 180, false, false,
         [](int x, int y, int w, int h) {
             return std::pair{w - 1 - x, h - 1 - y};
         }},
        // Counter-clockwise: the top edge becomes the left one.
        {"quarter turn", 90, false, false,
         [](int x, int y, int w, int) {
             return std::pair{w - 1 - y, x};
         }},
        {"three quarters", 270, false, false,
         [](int x, int y, int, int h) {
             return std::pair{y, h - 1 - x};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool quarter = c.rotation % 180 != 0;
        const int ow = quarter ? h : w, oh = quarter ? w : h;
        CVideoAssetSampleProcessor processor;
        ASSERT_EQ(Configure(processor, {w, h, ow, oh, 4, 0, c.rotation, c.horizontal, c.vertical}), 0);
        const auto made = ProcessAll(processor, AssetFrame(source, w, h));
        ASSERT_EQ(made.size(), 1u);
        const Pixels got = PixelsOf(made[0], ow, oh);
        ASSERT_EQ(got.size(), source.size());
        int wrong = 0;
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++) {
                const auto [sx, sy] = c.from(x, y, w, h);
                if (memcmp(&got[(size_t(y) * ow + x) * 4], at(sx, sy), 4) != 0) wrong++;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Crop and clean aperture cut by edges counted from the top left; the
// preview scales what is left.
TEST(VideoAssetSampleProcessing, CropCleanApertureAndPreviewCutAndScale) {
    const int w = 48, h = 32;
    const Pixels source = Gradient(w, h);
    auto cut = [](const Pixels& in, int width, int left, int top, int cw, int ch) {
        Pixels out;
        for (int y = top; y < top + ch; y++)
            out.insert(out.end(), in.begin() + (size_t(y) * width + left) * 4,
                       in.begin() + (size_t(y) * width + left + cw) * 4);
        return out;
    };
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(processor.SetSourceDimensions(w, h), 0);
    ASSERT_EQ(processor.SetTargetDimensions(32, 24), 0);
    ASSERT_EQ(processor.SetCrop(Rectangle<short>(4, 28, 8, 40)), 0);
    ASSERT_EQ(processor.SetCleanAperture(Rectangle<short>(2, 22, 4, 28)), 0);
    ASSERT_EQ(processor.Begin(), 0);
    int fw = 0, fh = 0;
    processor.GetFinalOutputDimensions(fw, fh);
    EXPECT_EQ(fw, 24);
    EXPECT_EQ(fh, 20);
    auto made = ProcessAll(processor, AssetFrame(source, w, h));
    ASSERT_EQ(made.size(), 1u);
    const Pixels cropped = cut(source, w, 8, 4, 32, 24);
    EXPECT_EQ(Compare(PixelsOf(made[0], 24, 20), cut(cropped, 32, 4, 2, 24, 20)).worst, 0);
    ASSERT_EQ(processor.End(), 0);

    // The same at half the size: the CPU processor's Lanczos of the cut picture.
    ASSERT_EQ(processor.SetPreviewDimensions(12, 10), 0);
    ASSERT_EQ(processor.Begin(), 0);
    made = ProcessAll(processor, AssetFrame(source, w, h));
    ASSERT_EQ(made.size(), 1u);
    const Pixels aperture = cut(cropped, 32, 4, 2, 24, 20);
    const Pixels expected = Cpu(aperture, {24, 20, 12, 10, 4});
    const Difference smooth = Compare(expected, PixelsOf(made[0], 12, 10), 0b1011);
    EXPECT_LT(smooth.mean, 3.0);
}

// Image mode keeps each picture as an image of the final size beside a frame
// without pixels.
TEST(VideoAssetSampleProcessing, ImageModeKeepsTheImage) {
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(processor.SetProcessingMode(1), 0);
    ASSERT_EQ(Configure(processor, {64, 48, 32, 24, 4}), 0);
    ASSERT_EQ(processor.AddSourceSample(AssetFrame(Gradient(64, 48), 64, 48), nullptr), 0);
    CVideoAssetSample* out = nullptr;
    std::shared_ptr<const ciImage> image;
    ASSERT_EQ(processor.GetTargetSample(out, image), 0);
    RObject<CVideoAssetSample> made(out);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Extent().w, 32);
    EXPECT_EQ(image->Extent().h, 24);
    EXPECT_EQ(made->GetFrameNumber(), 7);
    pxBuffer* none = made->GetPixelBuffer();
    EXPECT_EQ(none, nullptr);
    pxBufferRelease(none);
    EXPECT_EQ(processor.GetTargetSample(out, image), RESULT_BAD_ORDER_ERROR);
}

// One picture a frame: the mean of each row and the row above it; one a
// field: two pictures of the field's rows, half a frame apart.
TEST(VideoAssetSampleProcessing, DeinterlacingKeepsTheRightRows) {
    const int w = 32, h = 24;
    const Pixels source = Woven(w, h);
    {
        CVideoAssetSampleProcessor processor;
        ASSERT_EQ(Configure(processor, {w, h, w, h, 4, 1}), 0);
        const auto made = ProcessAll(processor, AssetFrame(source, w, h));
        ASSERT_EQ(made.size(), 1u);
        Pixels expected(source.size());
        for (int y = 0; y < h; y++)
            for (size_t i = 0; i < size_t(w) * 4; i++) {
                const int above = y > 0 ? y - 1 : 0;
                expected[size_t(y) * w * 4 + i] = static_cast<unsigned char>(
                    std::lround(0.5 * (source[size_t(y) * w * 4 + i] + source[size_t(above) * w * 4 + i])));
            }
        EXPECT_LE(Compare(expected, PixelsOf(made[0], w, h)).worst, 1);
    }
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(Configure(processor, {w, h, w, h, 4, 2}), 0);
    const auto made = ProcessAll(processor, AssetFrame(source, w, h, 5));
    ASSERT_EQ(made.size(), 2u);
    for (int field = 0; field < 2; field++) {
        SCOPED_TRACE(field);
        EXPECT_EQ(made[field]->GetFrameNumber(), 10 + field);
        EXPECT_EQ(made[field]->GetTime(), 700 + 50 * field);
        EXPECT_EQ(made[field]->GetDuration(), 50);
        const Pixels got = PixelsOf(made[field], w, h);
        ASSERT_EQ(got.size(), source.size());
        // Red tells the fields apart: 30 in the even rows, 220 in the odd ones.
        const int red = field == 0 ? 30 : 220;
        int away = 0;
        for (int y = 1; y < h - 1; y++)
            for (int x = 0; x < w; x++)
                if (std::abs(got[(size_t(y) * w + x) * 4 + 2] - red) > 2) away++;
        EXPECT_EQ(away, 0);
    }
}

// A 4:2:2 frame is converted as the CPU processor converts it, then worked
// on; the same for its field pictures.
TEST(VideoAssetSampleProcessing, FramesOfOtherFormatsAreConvertedFirst) {
    const int w = 32, h = 24;
    Pixels uyvy(size_t(w) * h * 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x += 2) {
            unsigned char* p = &uyvy[(size_t(y) * w + x) * 2];
            p[0] = static_cast<unsigned char>(64 + x * 4);
            p[1] = static_cast<unsigned char>(16 + y * 8);
            p[2] = static_cast<unsigned char>(200 - x * 3);
            p[3] = static_cast<unsigned char>(20 + y * 8);
        }
    RObject<CVideoProperties> properties(Bgra(w, h));
    properties->SetFormat(FourCharCode("UYVY"));
    auto frame = [&] {
        RObject<CByteArray> bytes(new CByteArray(uyvy.data(), static_cast<int>(uyvy.size())));
        RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, w * 2));
        RObject<CVideoSample> picture(new CVideoSample(0, 100, 0));
        picture->SetDataReference(reference);
        RObject<CVideoAssetSample> sample(new CVideoAssetSample());
        EXPECT_EQ(sample->SetVideoSample(properties, picture, 3, 0, false), 0);
        return sample;
    };
    // The CPU processor's conversion of the same bytes.
    RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
    ASSERT_EQ(cpu->SetInputProperties(properties), 0);
    ASSERT_EQ(cpu->SetTargetDimensions(w, h), 0);
    ASSERT_EQ(cpu->ForceFormatConversion(true), 0);
    ASSERT_EQ(cpu->Begin(), 0);
    RObject<CVideoSample> picture(new CVideoSample(0, 100, 0));
    {
        RObject<CByteArray> bytes(new CByteArray(uyvy.data(), static_cast<int>(uyvy.size())));
        RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, w * 2));
        picture->SetDataReference(reference);
    }
    ASSERT_EQ(cpu->AddSourceSample(picture, nullptr), 0);
    CVideoSample* converted = nullptr;
    ASSERT_EQ(cpu->GetTargetSample(converted), 0);
    RObject<CVideoSample> convertedHeld(converted);
    RObject<CLockedDataReference> locked(converted->GetLockedDataReference());
    Pixels expected;
    for (int y = 0; y < h; y++)
        expected.insert(expected.end(), locked->GetData() + int64_t{y} * locked->GetStride(),
                        locked->GetData() + int64_t{y} * locked->GetStride() + 4 * w);

    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(Configure(processor, {w, h, w, h, 4, 0, 0, true, false}), 0);
    auto made = ProcessAll(processor, frame());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(Compare(Mirrored(expected, w), PixelsOf(made[0], w, h)).worst, 0);
    // Field pictures of 4:2:2 frames are 4:2:2 too, converted the same way.
    CVideoAssetSampleProcessor fields;
    ASSERT_EQ(Configure(fields, {w, h, w, h, 4, 2}), 0);
    made = ProcessAll(fields, frame());
    ASSERT_EQ(made.size(), 2u);
    const Pixels first = PixelsOf(made[0], w, h);
    ASSERT_EQ(first.size(), expected.size());
    // Field 0's rows land one half row from where the frame had them: the
    // middle rows are near the converted frame's, row for row.
    EXPECT_LT(Compare(Pixels(first.begin() + 4 * w * 2, first.end() - 4 * w * 2),
                      Pixels(expected.begin() + 4 * w * 2, expected.end() - 4 * w * 2))
                  .mean,
              10.0);
}

// A subtitle drawn for half the frame's size is scaled onto the frame.
TEST(VideoAssetSampleProcessing, TheSubtitleIsLaidOverThePicture) {
    const int w = 64, h = 36;
    pxBuffer* drawn = nullptr;
    ASSERT_EQ(pxBufferCreate(w / 2, h / 2, pxFormatBGRA, &drawn), pxOK);
    ASSERT_EQ(pxBufferLockBaseAddress(drawn, 0), pxOK);
    for (int y = 0; y < h / 2; y++) {
        auto* row = static_cast<unsigned char*>(pxBufferGetBaseAddress(drawn)) +
                    int64_t{y} * pxBufferGetBytesPerRow(drawn);
        memset(row, 0, size_t(w / 2) * 4);
        // An opaque white bar on rows 12 to 15, columns 4 to 27.
        if (y >= 12 && y < 16) memset(row + 4 * 4, 255, 24 * 4);
    }
    pxBufferUnlockBaseAddress(drawn, 0);
    RObject<CCoreVideoSurface> surface(new CCoreVideoSurface(drawn));
    pxBufferRelease(drawn);
    RObject<CGraphicsSurfaceDataReference> payload(new CGraphicsSurfaceDataReference(surface));
    RObject<CSubtitleSample> cue(new CSubtitleSample(2000));
    cue->SetDataReference(payload);
    RObject<CSubtitleAssetSample> subtitle(new CSubtitleAssetSample());
    subtitle->SetSubtitleSample(nullptr, cue, 0, 1);
    ASSERT_TRUE(subtitle->HasImage());

    const Pixels source = Gradient(w, h);
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(Configure(processor, {w, h, w, h, 4}), 0);
    const auto made = ProcessAll(processor, AssetFrame(source, w, h), subtitle);
    ASSERT_EQ(made.size(), 1u);
    const Pixels got = PixelsOf(made[0], w, h);
    ASSERT_EQ(got.size(), source.size());
    // White (less the resampler's ringing) inside the scaled bar (rows 24
    // to 31, columns 8 to 55), the picture well away from it.
    for (int y = 26; y < 30; y++)
        for (int x = 12; x < 52; x++)
            for (int k = 0; k < 4; k++)
                ASSERT_GE(got[(size_t(y) * w + x) * 4 + k], 235) << x << "," << y;
    Pixels top(got.begin(), got.begin() + size_t(w) * 4 * 16),
        sourceTop(source.begin(), source.begin() + size_t(w) * 4 * 16);
    EXPECT_LE(Compare(top, sourceTop).worst, 1);
    // Without the subtitle the frame is handed on again.
    const auto plain = ProcessAll(processor, AssetFrame(source, w, h), nullptr);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(Compare(PixelsOf(plain[0], w, h), source).worst, 0);
}

// zscale's conversion of the pixels, in floats, clamped to bytes.
Pixels Zscale(const Pixels& pixels, const std::string& from, const std::string& to) {
    const size_t n = pixels.size() / 4;
    std::vector<float> planes(3 * n);
    for (size_t i = 0; i < n; ++i) {
        planes[i] = float(pixels[i * 4 + 1] / 255.0);
        planes[n + i] = float(pixels[i * 4] / 255.0);
        planes[2 * n + i] = float(pixels[i * 4 + 2] / 255.0);
    }
    MediaTest::TempFolder folder("zscale");
    const auto* raw = reinterpret_cast<const unsigned char*>(planes.data());
    MediaTest::WriteFile(folder.Path("in.raw"), std::vector<unsigned char>(raw, raw + planes.size() * 4));
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gbrpf32le -s " +
                          std::to_string(n) + "x1 -i '" + folder.Path("in.raw") + "' -vf zscale=" + from +
                          ":min=gbr:rin=full:" + to + ":m=gbr:r=full,format=gbrpf32le -f rawvideo '" +
                          folder.Path("out.raw") + "'");
    const std::vector<unsigned char> bytes = MediaTest::ReadFile(folder.Path("out.raw"));
    Pixels out(pixels.size());
    if (bytes.size() != planes.size() * 4) {
        ADD_FAILURE() << "zscale gave " << bytes.size() << " bytes";
        return out;
    }
    std::vector<float> got(planes.size());
    memcpy(got.data(), bytes.data(), bytes.size());
    auto v = [](float x) {
        return static_cast<unsigned char>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0));
    };
    for (size_t i = 0; i < n; ++i) {
        out[i * 4] = v(got[n + i]);
        out[i * 4 + 1] = v(got[i]);
        out[i * 4 + 2] = v(got[2 * n + i]);
        out[i * 4 + 3] = pixels[i * 4 + 3];
    }
    return out;
}

// Pictures leave in buffers over surfaces, in the processor's colour space:
// a picture tagged with another space is matched into it as zscale does.
TEST(VideoAssetSampleProcessing, PicturesLeaveAsSurfacesInTheProcessorsColourSpace) {
    const int w = 48, h = 32;
    const Pixels source = Gradient(w, h);
    const struct {
        const char* from;
        const char* to;
        const char* zFrom;
        const char* zTo;
    } cases[] = {
        {"Composite NTSC", "sRGB IEC61966-2.1", "tin=bt709:pin=smpte170m", "t=iec61966-2-1:p=bt709"},
        {"HDTV", "Composite PAL", "tin=bt709:pin=bt709", "t=bt709:p=bt470bg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const Pixels expected = Mirrored(Zscale(source, c.zFrom, c.zTo), w);
        CVideoAssetSampleProcessor processor;
        ASSERT_EQ(processor.SetColorSpace(c.to), 0);
        EXPECT_STREQ(processor.GetColorSpace(), c.to);
        ASSERT_EQ(Configure(processor, {w, h, w, h, 4, 0, 0, true, false}), 0);
        const auto made = ProcessAll(processor, AssetFrame(source, w, h, 7, c.from));
        ASSERT_EQ(made.size(), 1u);
        pxBuffer* buffer = made[0]->GetPixelBuffer();
        ASSERT_NE(buffer, nullptr);
        EXPECT_NE(pxBufferGetSurface(buffer), nullptr);
        EXPECT_EQ(pxBufferGetPixelFormat(buffer), pxFormatBGRA);
        std::string space;
        EXPECT_EQ(pxBufferCopyAttachment(buffer, CVideoAssetSample::ColorSpaceKey, &space, nullptr), pxOK);
        EXPECT_EQ(space, c.to);
        const Pixels got = PixelsOf(buffer, w, h);
        pxBufferRelease(buffer);
        EXPECT_LE(Compare(expected, got).worst, 2);
        EXPECT_GT(Compare(Mirrored(source, w), got).worst, 2);
    }
    // Untagged pictures and unknown spaces are left as they are.
    CVideoAssetSampleProcessor processor;
    ASSERT_EQ(processor.SetColorSpace("No Such Profile"), 0);
    ASSERT_EQ(Configure(processor, {w, h, w, h, 4, 0, 0, true, false}), 0);
    for (const char* space : {static_cast<const char*>(nullptr), "HDTV"}) {
        const auto made = ProcessAll(processor, AssetFrame(source, w, h, 7, space));
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(Compare(Mirrored(source, w), PixelsOf(made[0], w, h)).worst, 0);
    }
}

// The asset processor on the graphics processor hands out surfaces when its
// input carries a CoreVideo graphics context, buffers otherwise, and matches
// colours the same way.
TEST(AssetVideoProcessingOnTheGpu, PicturesLeaveAsSurfacesInTheProcessorsColourSpace) {
    const int w = 40, h = 30;
    const Pixels source = Gradient(w, h);
    const Pixels expected = Mirrored(Zscale(source, "tin=bt709:pin=smpte170m", "t=iec61966-2-1:p=bt709"), w);
    RObject<CVideoAssetSample> tagged(AssetFrame(source, w, h, 7, "Composite NTSC"));
    CVideoSample* picture = nullptr;
    tagged->GetVideoSample(picture);
    RObject<CVideoSample> plain(picture);
    // The tagged buffer as the picture's payload, as a decoder hands it out.
    pxBuffer* buffer = tagged->GetPixelBuffer();
    RObject<CCVImageBufferDataReference> payload(new CCVImageBufferDataReference(buffer));
    pxBufferRelease(buffer);
    RObject<CVideoSample> decoded(new CVideoSample(0, 100, 0));
    decoded->SetDataReference(payload);
    for (bool surfaces : {false, true}) {
        SCOPED_TRACE(surfaces ? "with a CoreVideo context" : "without");
        RObject<CVideoProperties> input(Bgra(w, h));
        if (surfaces) {
            RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
            RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(context));
            input->AddExtension(extension);
        }
        RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
        EXPECT_EQ(gpu->GetColorSpace(), "Generic RGB Profile");
        ASSERT_EQ(gpu->SetColorSpace("sRGB IEC61966-2.1"), 0);
        ASSERT_EQ(gpu->SetInputProperties(input), 0);
        ASSERT_EQ(gpu->SetTargetDimensions(w, h), 0);
        ASSERT_EQ(gpu->SetRotation(0, true, false), 0);
        ASSERT_EQ(gpu->Begin(), 0);
        EXPECT_EQ(gpu->SetColorSpace("HDTV"), RESULT_BAD_ORDER_ERROR);
        ASSERT_EQ(gpu->AddSourceSample(decoded, nullptr), 0);
        CVideoSample* out = nullptr;
        ASSERT_EQ(gpu->GetTargetSample(out), 0);
        RObject<CVideoSample> made(out);
        RObject<CMediaSampleDataReference> data(made->GetDataReference());
        ASSERT_NE(data, nullptr);
        pxBuffer* drawn = nullptr;
        if (surfaces) {
            ASSERT_TRUE(data->IsType(FourCharCode("gsdr")));
            RObject<CGraphicsSurface> surface(
                static_cast<CGraphicsSurfaceDataReference*>(data.ObjectPointer())->GetSurface());
            ASSERT_TRUE(surface != nullptr && surface->IsType(FourCharCode("cvs ")));
            drawn = static_cast<CCoreVideoSurface*>(surface.ObjectPointer())->GetPixelBuffer();
        } else {
            ASSERT_TRUE(data->IsType(CCVImageBufferDataReference::TypeId));
            drawn = static_cast<CCVImageBufferDataReference*>(data.ObjectPointer())->GetBuffer();
        }
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(pxBufferGetSurface(drawn), nullptr);
        std::string space;
        EXPECT_EQ(pxBufferCopyAttachment(drawn, CVideoAssetSample::ColorSpaceKey, &space, nullptr), pxOK);
        EXPECT_EQ(space, "sRGB IEC61966-2.1");
        EXPECT_LE(Compare(expected, PixelsOf(drawn, w, h)).worst, 2);
        pxBufferRelease(drawn);
        // The same picture untagged is only mirrored.
        ASSERT_EQ(gpu->AddSourceSample(plain, nullptr), 0);
        ASSERT_EQ(gpu->GetTargetSample(out), 0);
        RObject<CVideoSample> untouched(out);
        RObject<CLockedDataReference> locked(untouched->GetLockedDataReference());
        Pixels rows;
        for (int y = 0; y < h; y++)
            rows.insert(rows.end(), locked->GetData() + int64_t{y} * locked->GetStride(),
                        locked->GetData() + int64_t{y} * locked->GetStride() + 4 * w);
        EXPECT_EQ(Compare(Mirrored(source, w), rows).worst, 0);
        gpu->End();
    }
}

} // namespace
