// The picture processor on the graphics processor gives the pictures the CPU
// processor gives, within a small tolerance: each resize mode with its fill,
// crops, a subtitle laid over the picture and deinterlacing. What only it
// does (rotation, flips, clean aperture, preview size) is compared with the
// CPU processor's pictures turned, cut or scaled the same way.
#include "CByteArray.h"
#include "Media/Asset/CAssetSubtitleReader.h"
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
#include "coreimage/ciContext.h"
#include "corevideo/pxPixelBuffer.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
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

using Pixels = std::vector<unsigned char>;

struct Frame {
    int width, height, targetWidth, targetHeight, mode;
    int top, bottom, left, right;
    // What the CPU processor leaves alone.
    int rotation = 0;
    bool horizontalFlip = false, verticalFlip = false;
    Rectangle<int> aperture{};
    int previewWidth = 0, previewHeight = 0;
    int processingMode = 2;
    int deinterlacing = 0;
    int fieldOrder = 0;
};

// Every picture the processor makes of one picture, rows packed.
std::vector<Pixels> ProcessAll(CAssetVideoProcessor* processor, const Frame& s, CVideoSample* picture,
                               CSubtitleSample* subtitle, int& result) {
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(FourCharCode("BGRA"));
    input->SetWidth(s.width);
    input->SetHeight(s.height);
    input->SetTimeScale(25);
    input->SetFrameDuration(1);
    input->SetFieldOrder(s.fieldOrder);
    std::vector<Pixels> pictures;
    result = processor->SetInputProperties(input);
    if (result >= 0) result = processor->SetTargetDimensions(s.targetWidth, s.targetHeight);
    if (result >= 0) result = processor->SetResizeMode(s.mode, 0.2, 0.4, 0.6, 1.0);
    if (result >= 0) result = processor->SetCrop(Rectangle<int>{s.top, s.bottom, s.left, s.right});
    if (result >= 0) result = processor->SetRotation(s.rotation, s.horizontalFlip, s.verticalFlip);
    if (result >= 0) result = processor->SetCleanAperture(s.aperture);
    if (result >= 0 && s.previewWidth > 0)
        result = processor->SetPreviewDimensions(s.previewWidth, s.previewHeight);
    if (result >= 0) result = processor->SetProcessingMode(s.processingMode);
    if (result >= 0) result = processor->SetDeinterlacingMode(s.deinterlacing);
    if (result >= 0) result = processor->Begin();
    if (result >= 0) result = processor->AddSourceSample(picture, subtitle);
    for (;;) {
        CVideoSample* out = nullptr;
        if (result < 0 || processor->GetTargetSample(out) < 0) break;
        RObject<CVideoSample> held(out);
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        // The picture's own size: its rows are its stride apart, the last one may be short.
        const int rows =
            s.previewWidth > 0 ? s.previewHeight : s.targetHeight - s.aperture.top - s.aperture.bottom;
        const int columns =
            s.previewWidth > 0 ? s.previewWidth : s.targetWidth - s.aperture.left - s.aperture.right;
        const int stride = locked->GetStride() > 0 ? locked->GetStride() : 4 * columns;
        Pixels pixels;
        if (locked->GetData() == nullptr ||
            int64_t{stride} * (rows - 1) + 4 * columns > locked->GetLength()) {
            ADD_FAILURE() << "a picture shorter than " << columns << " x " << rows;
            break;
        }
        for (int y = 0; y < rows; y++) {
            const unsigned char* row = locked->GetData() + int64_t{y} * stride;
            pixels.insert(pixels.end(), row, row + 4 * columns);
        }
        pictures.push_back(std::move(pixels));
    }
    processor->End();
    return pictures;
}

Pixels Process(CAssetVideoProcessor* processor, const Frame& s, CVideoSample* picture,
               CSubtitleSample* subtitle, int& result) {
    std::vector<Pixels> pictures = ProcessAll(processor, s, picture, subtitle, result);
    return pictures.empty() ? Pixels() : pictures.front();
}

RObject<CVideoSample> PictureOf(const Pixels& pixels, int width) {
    RObject<CByteArray> bytes(new CByteArray(pixels.data(), static_cast<int>(pixels.size())));
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

// Flipped, then turned counter-clockwise a quarter at a time, as the eye sees it.
Pixels Turn(const Pixels& in, int& width, int& height, int degrees, bool horizontal, bool vertical) {
    Pixels out(in.size());
    auto at = [](const Pixels& p, int w, int x, int y) { return &p[(size_t(y) * w + x) * 4]; };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            memcpy(&out[(size_t(y) * width + x) * 4],
                   at(in, width, horizontal ? width - 1 - x : x, vertical ? height - 1 - y : y), 4);
    for (int turns = ((degrees / 90) % 4 + 4) % 4; turns > 0; turns--) {
        Pixels turned(out.size());
        // The top edge becomes the left one.
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                memcpy(&turned[(size_t(width - 1 - x) * height + y) * 4], at(out, width, x, y), 4);
        out = std::move(turned);
        std::swap(width, height);
    }
    return out;
}

Pixels Cut(const Pixels& in, int width, const Rectangle<int>& r, int cutWidth, int cutHeight) {
    Pixels out;
    for (int y = r.top; y < r.top + cutHeight; y++)
        out.insert(out.end(), in.begin() + (size_t(y) * width + r.left) * 4,
                   in.begin() + (size_t(y) * width + r.left + cutWidth) * 4);
    return out;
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

TEST(AssetVideoProcessingOnTheGpu, TurnedAndFlippedPicturesAreTheCpuPicturesTurned) {
    const struct {
        const char* name;
        Frame setup;
        int worst;
    } cases[] = {
        {"quarter turn into a portrait frame", {320, 240, 240, 320, 4, 0, 0, 0, 0, 90}, 0},
        {"half turn", {320, 240, 320, 240, 4, 0, 0, 0, 0, 180}, 0},
        {"three quarters", {320, 240, 240, 320, 4, 0, 0, 0, 0, 270}, 0},
        {"a quarter back", {320, 240, 240, 320, 4, 0, 0, 0, 0, -90}, 0},
        {"horizontal flip", {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, true, false}, 0},
        {"vertical flip", {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, false, true}, 0},
        {"both flips and a half turn", {320, 240, 320, 240, 4, 0, 0, 0, 0, 180, true, true}, 0},
        {"cropped, flipped, turned and fitted", {320, 240, 400, 200, 2, 10, 6, 12, 20, 90, true, false}, 3},
        {"cropped, turned and filling", {320, 240, 300, 200, 3, 4, 30, 8, 2, 270, false, true}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame& s = c.setup;
        RObject<CVideoSample> picture(Picture(s.width, s.height));
        // The CPU processor cuts out the crop, the test turns it, the CPU
        // processor fits it into the target.
        int width = s.width - s.left - s.right, height = s.height - s.top - s.bottom;
        int result = 0;
        RObject<CAssetVideoProcessorIPP> cutter(CAssetVideoProcessorIPP::Create());
        const Pixels cut =
            Process(cutter, {s.width, s.height, width, height, 1, s.top, s.bottom, s.left, s.right}, picture,
                    nullptr, result);
        ASSERT_EQ(result, 0);
        const Pixels turned = Turn(cut, width, height, s.rotation, s.horizontalFlip, s.verticalFlip);
        RObject<CAssetVideoProcessorIPP> fitter(CAssetVideoProcessorIPP::Create());
        const Pixels expected =
            Process(fitter, {width, height, s.targetWidth, s.targetHeight, s.mode, 0, 0, 0, 0},
                    PictureOf(turned, width), nullptr, result);
        ASSERT_EQ(result, 0);
        RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
        const Pixels got = Process(gpu, s, picture, nullptr, result);
        ASSERT_EQ(result, 0);
        const Difference smooth = Compare(expected, got, 0b1011);
        EXPECT_LE(smooth.worst, c.worst);
        EXPECT_LT(smooth.mean, 0.5);
        EXPECT_LT(Compare(expected, got, 0b0100).mean, c.worst == 0 ? 0.01 : 12.0);
    }
}

TEST(AssetVideoProcessingOnTheGpu, CleanApertureAndPreviewCutAndScaleTheTargetFrame) {
    const Rectangle<int> aperture{8, 12, 16, 24};
    const struct {
        const char* name;
        Frame setup;
        int worst;
    } cases[] = {
        // Processing mode 0 makes both count as work on their own.
        {"clean aperture", {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, false, false, aperture, 0, 0, 0}, 0},
        {"preview", {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, false, false, {}, 240, 180, 0}, 3},
        {"clean aperture and preview of a stretched picture",
         {320, 240, 400, 200, 4, 0, 0, 0, 0, 0, false, false, aperture, 180, 90, 2},
         3},
        {"clean aperture of a resized picture",
         {320, 240, 200, 150, 4, 0, 0, 0, 0, 0, false, false, aperture},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame& s = c.setup;
        RObject<CVideoSample> picture(Picture(s.width, s.height));
        int result = 0;
        RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
        const Pixels target =
            Process(cpu, {s.width, s.height, s.targetWidth, s.targetHeight, s.mode, 0, 0, 0, 0}, picture,
                    nullptr, result);
        ASSERT_EQ(result, 0);
        const int cutWidth = s.targetWidth - s.aperture.left - s.aperture.right;
        const int cutHeight = s.targetHeight - s.aperture.top - s.aperture.bottom;
        Pixels expected = Cut(target, s.targetWidth, s.aperture, cutWidth, cutHeight);
        if (s.previewWidth > 0) {
            RObject<CAssetVideoProcessorIPP> scaler(CAssetVideoProcessorIPP::Create());
            expected = Process(scaler, {cutWidth, cutHeight, s.previewWidth, s.previewHeight, 4, 0, 0, 0, 0},
                               PictureOf(expected, cutWidth), nullptr, result);
            ASSERT_EQ(result, 0);
        }
        RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
        const Pixels got = Process(gpu, s, picture, nullptr, result);
        ASSERT_EQ(result, 0);
        int width = 0, height = 0;
        EXPECT_EQ(gpu->GetFinalOutputDimensions(width, height), 0);
        EXPECT_EQ(width * height * 4, int(expected.size()));
        const Difference smooth = Compare(expected, got, 0b1011);
        EXPECT_LE(smooth.worst, c.worst);
        EXPECT_LT(smooth.mean, 0.5);
        EXPECT_LT(Compare(expected, got, 0b0100).mean, c.worst == 0 ? 0.01 : 12.0);
    }

    // In the default processing mode they alone are no work: the picture passes as it is.
    RObject<CVideoSample> picture(Picture(320, 240));
    RObject<CAssetVideoProcessorCI> alonePass(CAssetVideoProcessorCI::Create());
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("BGRA"));
    properties->SetWidth(320);
    properties->SetHeight(240);
    ASSERT_EQ(alonePass->SetInputProperties(properties), 0);
    ASSERT_EQ(alonePass->SetTargetDimensions(320, 240), 0);
    ASSERT_EQ(alonePass->SetCleanAperture(aperture), 0);
    ASSERT_EQ(alonePass->Begin(), 0);
    bool through = false;
    EXPECT_EQ(alonePass->GetWillPassthroughState(&through), 0);
    EXPECT_TRUE(through);
    ASSERT_EQ(alonePass->AddSourceSample(picture, nullptr), 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(alonePass->GetTargetSample(out), 0);
    RObject<CVideoSample> held(out);
    EXPECT_EQ(out, picture.ObjectPointer());
    alonePass->End();

    // An aperture that leaves nothing is refused.
    RObject<CAssetVideoProcessorCI> refusing(CAssetVideoProcessorCI::Create());
    ASSERT_EQ(refusing->SetInputProperties(properties), 0);
    ASSERT_EQ(refusing->SetTargetDimensions(320, 240), 0);
    ASSERT_EQ(refusing->SetCleanAperture(Rectangle<int>{0, 0, 200, 120}), 0);
    EXPECT_EQ(refusing->Begin(), RESULT_ARGUMENT_OUT_OF_RANGE);
}

// Two pictures woven into one: even rows from one, odd rows from the other.
RObject<CVideoSample> Interlaced(int width, int height) {
    RObject<CByteArray> bytes(new CByteArray(width * height * 4));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char* p = bytes->GetData() + (int64_t{y} * width + x) * 4;
            const bool odd = y % 2 == 1;
            p[0] = static_cast<unsigned char>(odd ? 255 - x * 255 / (width - 1) : x * 255 / (width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            p[2] = odd ? 220 : 30;
            p[3] = 255;
        }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    return picture;
}

TEST(AssetVideoProcessingOnTheGpu, DeinterlacedPicturesMatchTheCpuProcessor) {
    const struct {
        const char* name;
        Frame setup;
        size_t pictures;
        int worst;
    } cases[] = {
        {"one picture a frame",
         {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, false, false, {}, 0, 0, 2, 1, 0},
         1,
         1},
        {"one picture a frame, odd rows",
         {320, 241, 320, 241, 4, 0, 0, 0, 0, 0, false, false, {}, 0, 0, 2, 1, 0},
         1,
         1},
        {"one a field, top first",
         {320, 240, 320, 240, 4, 0, 0, 0, 0, 0, false, false, {}, 0, 0, 2, 2, 0},
         2,
         1},
        {"one a field, bottom first",
         {320, 241, 320, 241, 4, 0, 0, 0, 0, 0, false, false, {}, 0, 0, 2, 2, 3},
         2,
         1},
        {"one a field, scaled",
         {320, 240, 200, 150, 4, 0, 0, 0, 0, 0, false, false, {}, 0, 0, 2, 2, 0},
         2,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoSample> picture(Interlaced(c.setup.width, c.setup.height));
        RObject<CAssetVideoProcessorIPP> cpu(CAssetVideoProcessorIPP::Create());
        RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
        int cpuResult = 0, gpuResult = 0;
        const std::vector<Pixels> expected = ProcessAll(cpu, c.setup, picture, nullptr, cpuResult);
        const std::vector<Pixels> got = ProcessAll(gpu, c.setup, picture, nullptr, gpuResult);
        ASSERT_EQ(cpuResult, 0);
        ASSERT_EQ(gpuResult, 0);
        ASSERT_EQ(expected.size(), c.pictures);
        ASSERT_EQ(got.size(), c.pictures);
        for (size_t i = 0; i < c.pictures; i++) {
            SCOPED_TRACE(i);
            Pixels cpuRows = expected[i], gpuRows = got[i];
            if (c.setup.deinterlacing == 1) {
                // Our blend keeps the first and last rows, where the CPU's
                // filter repeats them into its window.
                const size_t row = size_t(c.setup.width) * 4;
                ASSERT_EQ(gpuRows.size(), row * c.setup.height);
                RObject<CLockedDataReference> source(picture->GetLockedDataReference());
                for (size_t y : {size_t(0), size_t(c.setup.height - 1)})
                    EXPECT_EQ(Pixels(gpuRows.begin() + y * row, gpuRows.begin() + (y + 1) * row),
                              Pixels(source->GetData() + y * row, source->GetData() + (y + 1) * row));
                cpuRows = Pixels(cpuRows.begin() + row, cpuRows.end() - row);
                gpuRows = Pixels(gpuRows.begin() + row, gpuRows.end() - row);
            }
            const Difference smooth = Compare(cpuRows, gpuRows, 0b1011);
            EXPECT_LE(smooth.worst, c.worst);
            EXPECT_LT(Compare(cpuRows, gpuRows, 0b0100).mean, c.worst <= 1 ? 1.0 : 12.0);
        }
        // The two fields give two different pictures.
        if (c.pictures == 2) {
            EXPECT_GT(Compare(got[0], got[1]).mean, 10.0);
        }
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

    // A subtitle drawn for another frame size is scaled onto the target (the
    // CPU processor refuses it): as the CPU processor's picture with the
    // subtitle picture scaled by the CPU processor laid over it.
    const Frame other{width, height, 320, 180, 4, 0, 0, 0, 0};
    RObject<CAssetVideoProcessorIPP> refusing(CAssetVideoProcessorIPP::Create());
    int refused = 0;
    EXPECT_TRUE(Process(refusing, other, picture, cue, refused).empty());
    EXPECT_EQ(refused, RESULT_BAD_ORDER_ERROR);
    pxBuffer* drawn = CAssetSubtitleReader::CopyImageBufferRef(cue);
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(pxBufferLockBaseAddress(drawn, 0), 0);
    Pixels subtitle;
    for (int y = 0; y < height; y++) {
        const auto* row = static_cast<const unsigned char*>(pxBufferGetBaseAddress(drawn)) +
                          int64_t{y} * pxBufferGetBytesPerRow(drawn);
        subtitle.insert(subtitle.end(), row, row + 4 * width);
    }
    pxBufferUnlockBaseAddress(drawn, 0);
    pxBufferRelease(drawn);
    RObject<CAssetVideoProcessorIPP> scaler(CAssetVideoProcessorIPP::Create());
    const Pixels smallSubtitle = Process(scaler, other, PictureOf(subtitle, width), nullptr, cpuResult);
    ASSERT_EQ(cpuResult, 0);
    RObject<CAssetVideoProcessorIPP> small(CAssetVideoProcessorIPP::Create());
    const Pixels cpuPlain = Process(small, other, picture, nullptr, cpuResult);
    ASSERT_EQ(cpuResult, 0);
    Pixels scaledExpected = cpuPlain;
    CAssetVideoProcessorIPP::CompositeOver(smallSubtitle.data(), 4 * 320, scaledExpected.data(), 4 * 320, 320,
                                           180);
    RObject<CAssetVideoProcessorCI> scaling(CAssetVideoProcessorCI::Create());
    const Pixels scaled = Process(scaling, other, picture, cue, gpuResult);
    ASSERT_EQ(gpuResult, 0);
    RObject<CAssetVideoProcessorCI> bare(CAssetVideoProcessorCI::Create());
    const Pixels gpuPlain = Process(bare, other, picture, nullptr, gpuResult);
    ASSERT_EQ(gpuResult, 0);
    ASSERT_EQ(scaled.size(), scaledExpected.size());
    // What the text changes on each, over the smooth channels: the same
    // change at the same places, its edges ringing a little differently.
    double change = 0, mismatch = 0;
    for (size_t i = 0; i < scaled.size(); i++) {
        if (i % 4 == 2) continue;
        const int ours = int(scaled[i]) - int(gpuPlain[i]);
        const int theirs = int(scaledExpected[i]) - int(cpuPlain[i]);
        change += std::abs(theirs);
        mismatch += std::abs(ours - theirs);
    }
    EXPECT_GT(change, 10000);
    EXPECT_LT(mismatch, change / 2);
}

TEST(AssetVideoProcessingOnTheGpu, OtherFormatsAreConvertedAsTheCpuProcessorDoes) {
    // A 4:2:2 picture of gradients: U Y V Y bytes.
    const int width = 64, height = 48;
    RObject<CByteArray> bytes(new CByteArray(width * height * 2));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x += 2) {
            unsigned char* p = bytes->GetData() + (int64_t{y} * width + x) * 2;
            p[0] = static_cast<unsigned char>(64 + x * 2);
            p[1] = static_cast<unsigned char>(16 + y * 4);
            p[2] = static_cast<unsigned char>(200 - y * 2);
            p[3] = static_cast<unsigned char>(20 + y * 4);
        }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 2));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    std::vector<Pixels> made;
    for (int gpu = 0; gpu < 2; gpu++) {
        RObject<CAssetVideoProcessor> processor(
            gpu != 0 ? static_cast<CAssetVideoProcessor*>(CAssetVideoProcessorCI::Create())
                     : CAssetVideoProcessorIPP::Create());
        RObject<CVideoProperties> input(new CVideoProperties());
        input->SetFormat(FourCharCode("UYVY"));
        input->SetWidth(width);
        input->SetHeight(height);
        ASSERT_EQ(processor->SetInputProperties(input), 0);
        ASSERT_EQ(processor->SetTargetDimensions(width, height), 0);
        ASSERT_EQ(processor->ForceFormatConversion(true), 0);
        ASSERT_EQ(processor->Begin(), 0);
        ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
        CVideoSample* out = nullptr;
        ASSERT_EQ(processor->GetTargetSample(out), 0);
        RObject<CVideoSample> held(out);
        RObject<CLockedDataReference> locked(out->GetLockedDataReference());
        ASSERT_NE(locked->GetData(), nullptr);
        const int stride = locked->GetStride() > 0 ? locked->GetStride() : 4 * width;
        Pixels pixels;
        for (int y = 0; y < height; y++)
            pixels.insert(pixels.end(), locked->GetData() + int64_t{y} * stride,
                          locked->GetData() + int64_t{y} * stride + 4 * width);
        made.push_back(std::move(pixels));
        processor->End();
    }
    // Converted, not copied: the pictures are BGRA with colour in them.
    EXPECT_EQ(Compare(made[0], made[1]).worst, 0);
    int coloured = 0;
    for (size_t i = 0; i < made[1].size(); i += 4)
        coloured += made[1][i] != made[1][i + 2];
    EXPECT_GT(coloured, width * height / 2);
}

// A context of the caller's own with a drawable of one size, and our filter
// engine on it.
struct CallerContext {
    oglPixelFormat* format = oglPixelFormat::Choose({});
    oglContext* context = nullptr;
    oglPbuffer* pbuffer = nullptr;
    std::unique_ptr<ciContext> images;

    CallerContext(int width, int height) {
        if (format != nullptr) context = oglContext::Create(format, nullptr);
        pbuffer = oglPbuffer::Create(width, height, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        if (context != nullptr && pbuffer != nullptr && context->SetPbuffer(pbuffer, 0) &&
            oglContext::SetCurrent(context))
            images = ciContext::Create(context, format);
    }
    ~CallerContext() {
        if (context != nullptr) {
            oglContext::SetCurrent(context);
            images.reset();
            oglContext::SetCurrent(nullptr);
            oglContext::Destroy(context);
        }
        if (pbuffer != nullptr) oglPbuffer::Destroy(pbuffer);
        if (format != nullptr) oglPixelFormat::Destroy(format);
    }
    // The image drawn here, rows from the top.
    Pixels Draw(const ciImageRef& image, int width, int height) {
        oglContext::SetCurrent(context);
        context->BindDrawable();
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Pixels rows(size_t(width) * height * 4), out;
        if (!images->DrawImage(image, 0, 0, {0, 0, double(width), double(height)})) return out;
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        for (int y = height - 1; y >= 0; y--)
            out.insert(out.end(), rows.begin() + size_t(y) * width * 4,
                       rows.begin() + size_t(y + 1) * width * 4);
        return out;
    }
};

TEST(AssetVideoProcessingOnTheGpu, ImageModeHandsOutTheImageTheDrawnPictureShows) {
    // Turned, fitted, cut to a clean aperture: all of the graph.
    Frame s{320, 240, 300, 200, 2, 4, 6, 8, 10, 90, false, true, Rectangle<int>{6, 4, 10, 12}, 0, 0, 2};
    const int width = 300 - 10 - 12, height = 200 - 6 - 4;
    RObject<CVideoSample> picture(Picture(s.width, s.height));
    int result = 0;
    RObject<CAssetVideoProcessorCI> drawing(CAssetVideoProcessorCI::Create());
    const Pixels expected = Process(drawing, s, picture, nullptr, result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(expected.size(), size_t(width) * height * 4);

    CallerContext caller(width, height);
    ASSERT_NE(caller.images, nullptr);
    RObject<CAssetVideoProcessorCI> gpu(CAssetVideoProcessorCI::Create());
    RObject<CVideoProperties> input(new CVideoProperties());
    input->SetFormat(FourCharCode("BGRA"));
    input->SetWidth(s.width);
    input->SetHeight(s.height);
    ASSERT_EQ(gpu->SetInputProperties(input), 0);
    ASSERT_EQ(gpu->SetTargetDimensions(s.targetWidth, s.targetHeight), 0);
    ASSERT_EQ(gpu->SetResizeMode(s.mode, 0.2, 0.4, 0.6, 1.0), 0);
    ASSERT_EQ(gpu->SetCrop(Rectangle<int>{s.top, s.bottom, s.left, s.right}), 0);
    ASSERT_EQ(gpu->SetRotation(s.rotation, s.horizontalFlip, s.verticalFlip), 0);
    ASSERT_EQ(gpu->SetCleanAperture(s.aperture), 0);
    ASSERT_EQ(gpu->SetProcessingMode(1), 0);
    ASSERT_EQ(gpu->SetSharedContext(caller.context), 0);
    ASSERT_EQ(gpu->Begin(), 0);
    EXPECT_EQ(gpu->SetSharedContext(nullptr), RESULT_BAD_ORDER_ERROR);
    // The caller's context stays the current one.
    ASSERT_TRUE(oglContext::SetCurrent(caller.context));
    for (int i = 0; i < 2; i++) {
        picture->SetTime(i);
        ASSERT_EQ(gpu->AddSourceSample(picture, nullptr), 0);
        EXPECT_EQ(oglContext::Current(), caller.context);
    }
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        CVideoSample* out = nullptr;
        ciImageRef image;
        ASSERT_EQ(gpu->GetTargetSampleCI(out, image), 0);
        RObject<CVideoSample> held(out);
        ASSERT_NE(out, nullptr);
        EXPECT_FALSE(out->HasDataReference());
        EXPECT_EQ(out->GetTime(), i);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(oglContext::Current(), caller.context);
        const Pixels got = caller.Draw(image, width, height);
        EXPECT_LE(Compare(expected, got).worst, 1);
    }
    CVideoSample* none = nullptr;
    ciImageRef nothing;
    EXPECT_EQ(gpu->GetTargetSampleCI(none, nothing), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(none, nullptr);
    gpu->End();

    // In mode 1 a picture without other work is still drawn into an image;
    // in mode 2 there are no images to take.
    RObject<CAssetVideoProcessorCI> plain(CAssetVideoProcessorCI::Create());
    RObject<CVideoProperties> same(new CVideoProperties());
    same->SetFormat(FourCharCode("BGRA"));
    same->SetWidth(64);
    same->SetHeight(48);
    ASSERT_EQ(plain->SetInputProperties(same), 0);
    ASSERT_EQ(plain->SetTargetDimensions(64, 48), 0);
    ASSERT_EQ(plain->SetProcessingMode(1), 0);
    ASSERT_EQ(plain->Begin(), 0);
    bool through = true;
    EXPECT_EQ(plain->GetWillPassthroughState(&through), 0);
    EXPECT_FALSE(through);
    plain->End();
    ASSERT_EQ(plain->SetProcessingMode(2), 0);
    ASSERT_EQ(plain->Begin(), 0);
    EXPECT_EQ(plain->GetWillPassthroughState(&through), 0);
    EXPECT_TRUE(through);
    RObject<CVideoSample> small(Picture(64, 48));
    ASSERT_EQ(plain->AddSourceSample(small, nullptr), 0);
    EXPECT_EQ(plain->GetTargetSampleCI(none, nothing), RESULT_BAD_ORDER_ERROR);
    plain->End();
}

} // namespace
