// The picture processor on the graphics processor gives the pictures the CPU
// processor gives, within a small tolerance: each resize mode with its fill,
// crops, and a subtitle laid over the picture.
#include "CByteArray.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/Asset/GPU/CAssetVideoProcessorCI.h"
#include "Media/CBufferDataReference.h"
#include "Media/CGraphicsContext_CoreVideo.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/PropertyKeys.h"
#include "Media/Vtt/VttBitmapConverter.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// Smooth gradients with a few hard edges, as video has.
RObject<CVideoSample> Picture(int width, int height) {
    RObject<CByteArray> bytes(new CByteArray(width * height * 4));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char* p = bytes->GetData() + (int64_t{y} * width + x) * 4;
            p[0] = static_cast<unsigned char>(x * 255 / (width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            p[2] = ((x / 16 + y / 16) % 2) != 0 ? 200 : 40;
            p[3] = 255;
        }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

struct Frame {
    int width, height, targetWidth, targetHeight, mode;
    int top, bottom, left, right;
};

std::vector<unsigned char> Process(CAssetVideoProcessor* processor, const Frame& s, CVideoSample* picture,
                                   CSubtitleSample* subtitle, int& result) {
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(FourCharCode("BGRA"));
    input->SetWidth(s.width);
    input->SetHeight(s.height);
    input->SetTimeScale(25);
    input->SetFrameDuration(1);
    std::vector<unsigned char> pixels;
    result = processor->SetInputProperties(input);
    if (result >= 0) result = processor->SetTargetDimensions(s.targetWidth, s.targetHeight);
    if (result >= 0) result = processor->SetResizeMode(s.mode, 0.2, 0.4, 0.6, 1.0);
    if (result >= 0) result = processor->SetCrop(Rectangle<int>{s.top, s.bottom, s.left, s.right});
    if (result >= 0) result = processor->Begin();
    if (result >= 0) result = processor->AddSourceSample(picture, subtitle);
    CVideoSample* out = nullptr;
    if (result >= 0) result = processor->GetTargetSample(out);
    RObject<CVideoSample> held(out);
    if (result < 0 || out == nullptr) return pixels;
    RObject<CLockedDataReference> locked(out->GetLockedDataReference());
    for (int y = 0; y < s.targetHeight; y++) {
        const unsigned char* row = locked->GetData() + int64_t{y} * locked->GetStride();
        pixels.insert(pixels.end(), row, row + 4 * s.targetWidth);
    }
    processor->End();
    return pixels;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

// Over the bytes of the channels in the mask (bit c for byte c of a pixel).
Difference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
                   unsigned channels = 15) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return {256, 256};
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

TEST(AssetVideoProcessingOnTheGpu, PicturesMatchTheCpuProcessor) {
    const struct {
        const char* name;
        Frame setup;
        int worst; // the largest difference of one byte of the smooth channels
    } cases[] = {
        // Same size: copies, exact.
        {"same size", {320, 240, 320, 240, 4, 0, 0, 0, 0}, 0},
        {"crop, no scaling", {320, 240, 256, 200, 1, 10, 6, 12, 20}, 0},
        {"stretch down", {320, 240, 200, 150, 4, 0, 0, 0, 0}, 3},
        {"fit into a wider frame", {320, 240, 400, 200, 2, 0, 0, 0, 0}, 3},
        {"fill a taller frame", {320, 240, 200, 300, 3, 0, 0, 0, 0}, 3},
        {"crop and stretch up", {320, 240, 480, 360, 4, 20, 20, 30, 30}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoSample> picture(Picture(c.setup.width, c.setup.height));
        RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
        RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
        int cpuResult = 0, gpuResult = 0;
        const std::vector<unsigned char> expected = Process(cpu, c.setup, picture, nullptr, cpuResult);
        const std::vector<unsigned char> got = Process(gpu, c.setup, picture, nullptr, gpuResult);
        ASSERT_EQ(cpuResult, 0);
        ASSERT_EQ(gpuResult, 0);
        // The gradients (blue, green) and alpha: placement and scale agree.
        const Difference smooth = Compare(expected, got, 0b1011);
        EXPECT_LE(smooth.worst, c.worst);
        EXPECT_LT(smooth.mean, 0.5);
        // The checkerboard (red): the CPU's two-lobe Lanczos does not widen
        // its window when it shrinks, so it aliases at hard edges where our
        // engine's three-lobe window filters; the pictures still agree on
        // average.
        EXPECT_LT(Compare(expected, got, 0b0100).mean, 12.0);
    }
}

TEST(AssetVideoProcessingOnTheGpu, SubtitleOverlayMatchesTheCpuProcessor) {
    const int width = 640, height = 360;
    RObject<CVttBitmapConverter> converter(new CVttBitmapConverter());
    RObject<CGraphicsContext> context(new CGraphicsContext_CoreVideo());
    converter->SetGraphicsContext(context);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapWidth, width);
    converter->SetProperty(CodeBookProperty::SubtitleBitmapHeight, height);
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    properties->SetFormat(FourCharCode("vtt "));
    properties->SetTimeScale(1000);
    ASSERT_EQ(converter->SetInputProperties(properties), 0);
    ASSERT_EQ(converter->Begin(), 0);
    const std::string text = "WEBVTT\n\n00:00.000 --> 00:02.000 line:70%\nOver the <i>picture</i>\n";
    RObject<CSubtitleSample> input(new CSubtitleSample(2000));
    RObject<CBufferDataReference> data(new CBufferDataReference(RObject<CByteArray>(
        new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())))));
    input->SetDataReference(data);
    CSubtitleSample* out = nullptr;
    bool more = false;
    ASSERT_EQ(converter->Convert(input, out, more), 0);
    RObject<CSubtitleSample> cue(out);
    while (cue == nullptr && more) {
        ASSERT_EQ(converter->Convert(nullptr, out, more), 0);
        cue = out;
    }
    ASSERT_NE(cue, nullptr);

    const Frame setup{width, height, width, height, 4, 0, 0, 0, 0};
    RObject<CVideoSample> picture(Picture(width, height));
    RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
    RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
    int cpuResult = 0, gpuResult = 0;
    const std::vector<unsigned char> expected = Process(cpu, setup, picture, cue, cpuResult);
    const std::vector<unsigned char> got = Process(gpu, setup, picture, cue, gpuResult);
    ASSERT_EQ(cpuResult, 0);
    ASSERT_EQ(gpuResult, 0);
    // The text is there: the overlaid picture is not the plain one.
    int plainResult = 0;
    RObject<CAssetVideoProcessorIPP> plain(CAssetVideoProcessorIPP::Create());
    EXPECT_NE(Compare(expected, Process(plain, setup, picture, nullptr, plainResult)).worst, 0);
    const Difference d = Compare(expected, got);
    EXPECT_LE(d.worst, 2);

    // An overlay of another size than the target refuses the picture here too.
    const Frame other{width, height, 320, 180, 4, 0, 0, 0, 0};
    RObject<CAssetVideoProcessorCI> refusing(CAssetVideoProcessorCI::Create());
    int refused = 0;
    EXPECT_TRUE(Process(refusing, other, picture, cue, refused).empty());
    EXPECT_EQ(refused, RESULT_BAD_ORDER_ERROR);
}

} // namespace
