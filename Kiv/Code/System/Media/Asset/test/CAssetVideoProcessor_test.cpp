// The picture processor: pass-through, the geometry of each resize mode with
// the fill colour around the picture, double- and single-rate deinterlacing,
// format conversion and the refusals of its set-up.
#include "CByteArray.h"
#include "CValueList.h"
#include "Media/Asset/CAssetVideoComposition.h"
#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t Bgra = FourCharCode("BGRA");

CVideoProperties* Describe(uint32_t format, int width, int height, int fieldOrder = 1) {
    auto* p = new CVideoProperties();
    p->SetFormat(format);
    p->SetWidth(width);
    p->SetHeight(height);
    p->SetTimeScale(25);
    p->SetFrameDuration(1);
    p->SetFieldOrder(fieldOrder);
    return p;
}

// A BGRA picture whose pixel (x, y) is pixel(x, y).
CVideoSample* Picture(int width, int height, const std::function<uint32_t(int, int)>& pixel, int64_t time = 0,
                      int frame = 0) {
    RObject<CByteArray> bytes(new CByteArray(width * height * 4));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32_t value = pixel(x, y);
            memcpy(bytes->GetData() + (y * width + x) * 4, &value, 4);
        }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, width * 4));
    auto* picture = new CVideoSample(0, 1, 0);
    picture->SetDataReference(reference);
    picture->SetTime(time);
    picture->SetFrameNumber(frame);
    return picture;
}

uint32_t PixelAt(CVideoSample* picture, int x, int y) {
    RObject<CLockedDataReference> locked(picture->GetLockedDataReference());
    uint32_t value = 0;
    memcpy(&value, locked->GetData() + int64_t{y} * locked->GetStride() + 4 * x, 4);
    return value;
}

constexpr uint32_t Red = 0xFFFF0000u;
constexpr uint32_t Inside = 0xFF1E140Au;

CAssetVideoProcessorIPP* Processor(CVideoProperties* input, int width, int height, int mode) {
    CAssetVideoProcessorIPP* p = CAssetVideoProcessorIPP::Create();
    EXPECT_EQ(p->SetInputProperties(input), 0);
    EXPECT_EQ(p->SetTargetDimensions(width, height), 0);
    EXPECT_EQ(p->SetResizeMode(mode, 1.0, 0.0, 0.0, 1.0), 0);
    return p;
}

} // namespace

TEST(AssetVideoProcessing, APictureWithoutWorkPassesThroughUntouched) {
    RObject<CVideoProperties> input(Describe(Bgra, 64, 48));
    RObject<CAssetVideoProcessorIPP> processor(Processor(input, 64, 48, 4));
    bool through = false;
    EXPECT_EQ(processor->GetWillPassthroughState(&through), RESULT_BAD_ORDER_ERROR);
    ASSERT_EQ(processor->Begin(), 0);
    ASSERT_EQ(processor->GetWillPassthroughState(&through), 0);
    EXPECT_TRUE(through);
    EXPECT_EQ(processor->GetWillPassthroughState(nullptr), RESULT_ARGUMENT_NULL);
    RObject<CVideoSample> picture(Picture(64, 48, [](int, int) { return Inside; }));
    ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(processor->GetTargetSample(out), 0);
    RObject<CVideoSample> held(out);
    EXPECT_EQ(out, picture.ObjectPointer());
    EXPECT_EQ(processor->GetTargetSample(out), RESULT_BAD_ORDER_ERROR);
}

// Where the picture lands in the target for each resize mode, the fill colour
// everywhere else; unscaled placements keep the source pixels exactly.
TEST(AssetVideoProcessing, ResizeModesPlaceThePictureInTheFill) {
    struct Case {
        const char* name;
        int width, height, targetWidth, targetHeight, mode;
        // The destination rectangle.
        int x, y, w, h;
        // For copies: the source pixel the destination's top left shows.
        int sourceX, sourceY;
        bool copied;
    };
    const Case cases[] = {
        {"4:3 fitted into 16:9", 144, 108, 192, 108, 2, 24, 0, 144, 108, 0, 0, true},
        {"wide fitted into 16:9", 192, 80, 192, 108, 2, 0, 14, 192, 80, 0, 0, true},
        {"16:9 filling 4:3", 192, 108, 144, 108, 3, 0, 0, 144, 108, 24, 0, true},
        {"small unscaled in the middle", 64, 48, 192, 108, 1, 64, 30, 64, 48, 0, 0, true},
        {"large unscaled, its middle kept", 192, 108, 64, 48, 1, 0, 0, 64, 48, 64, 30, true},
        {"stretched", 64, 48, 192, 108, 4, 0, 0, 192, 108, 0, 0, false},
        {"fitted and scaled", 64, 48, 192, 108, 2, 24, 0, 144, 108, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoProperties> input(Describe(Bgra, c.width, c.height));
        RObject<CAssetVideoProcessorIPP> processor(Processor(input, c.targetWidth, c.targetHeight, c.mode));
        ASSERT_EQ(processor->Begin(), 0);
        // Copies are told apart pixel by pixel; scaled pictures are one colour.
        auto pixel = [&](int x, int y) {
            return c.copied ? 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y) : Inside;
        };
        RObject<CVideoSample> picture(Picture(c.width, c.height, pixel, 7, 3));
        ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
        CVideoSample* out = nullptr;
        ASSERT_EQ(processor->GetTargetSample(out), 0);
        RObject<CVideoSample> held(out);
        EXPECT_EQ(out->GetTime(), 7);
        EXPECT_EQ(out->GetFrameNumber(), 3);
        RObject<CVideoProperties> described(processor->GetOutputProperties());
        EXPECT_EQ(described->GetFormat(), Bgra);
        EXPECT_EQ(described->GetWidth(), c.targetWidth);
        for (int y = 0; y < c.targetHeight; y++)
            for (int x = 0; x < c.targetWidth; x++) {
                const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                const uint32_t got = PixelAt(out, x, y);
                if (!in) {
                    ASSERT_EQ(got, Red) << x << "," << y;
                } else if (c.copied) {
                    ASSERT_EQ(got, pixel(c.sourceX + x - c.x, c.sourceY + y - c.y)) << x << "," << y;
                } else {
                    ASSERT_EQ(got, Inside) << x << "," << y;
                }
            }
    }
    RObject<CVideoProperties> input(Describe(Bgra, 64, 48));
    RObject<CAssetVideoProcessorIPP> unknown(Processor(input, 32, 24, 5));
    ASSERT_EQ(unknown->Begin(), 0);
    RObject<CVideoSample> picture(Picture(64, 48, [](int, int) { return Inside; }));
    EXPECT_EQ(unknown->AddSourceSample(picture, nullptr), RESULT_BAD_ORDER_ERROR);
}

// Lower field first: the first picture keeps rows 1, 3, ... and rebuilds the
// others as the mean of their neighbours; the second keeps rows 0, 2, ...
TEST(AssetVideoProcessing, DoubleRateGivesOnePicturePerField) {
    const int w = 8, h = 6;
    RObject<CVideoProperties> input(Describe(Bgra, w, h, 3));
    RObject<CAssetVideoProcessorIPP> processor(Processor(input, w, h, 4));
    ASSERT_EQ(processor->SetDeinterlacingMode(2), 0);
    ASSERT_EQ(processor->Begin(), 0);
    RObject<CVideoProperties> described(processor->GetOutputProperties());
    EXPECT_EQ(described->GetTimeScale(), 50);
    EXPECT_EQ(described->GetFieldOrder(), 1);
    auto value = [](int x, int y) { return static_cast<uint8_t>(10 + 37 * y + x); };
    RObject<CVideoSample> picture(Picture(
        w, h,
        [&](int x, int y) {
            const uint32_t v = value(x, y);
            return v | v << 8 | v << 16 | 0xFF000000u;
        },
        5, 4));
    ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
    for (int kept : {1, 0}) {
        SCOPED_TRACE(kept);
        CVideoSample* out = nullptr;
        ASSERT_EQ(processor->GetTargetSample(out), 0);
        RObject<CVideoSample> held(out);
        EXPECT_EQ(out->GetTime(), kept == 1 ? 10 : 11);
        EXPECT_EQ(out->GetFrameNumber(), kept == 1 ? 8 : 9);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                int expected = value(x, y);
                if (y % 2 != kept) {
                    if (y == 0)
                        expected = value(x, 1);
                    else if (y == h - 1)
                        expected = value(x, h - 2);
                    else
                        expected = (value(x, y - 1) + value(x, y + 1) + 1) / 2;
                }
                ASSERT_EQ(PixelAt(out, x, y) & 0xFF, static_cast<uint32_t>(expected)) << x << "," << y;
            }
    }
}

TEST(AssetVideoProcessing, SingleRateBlendsEachRowWithItsNeighbours) {
    const int w = 4, h = 5;
    RObject<CVideoProperties> input(Describe(Bgra, w, h, 2));
    RObject<CAssetVideoProcessorIPP> processor(Processor(input, w, h, 4));
    ASSERT_EQ(processor->SetDeinterlacingMode(1), 0);
    ASSERT_EQ(processor->Begin(), 0);
    auto value = [](int x, int y) { return static_cast<uint8_t>(y % 2 == 0 ? 200 : 20 + x); };
    RObject<CVideoSample> picture(
        Picture(w, h, [&](int x, int y) { return uint32_t{value(x, y)} * 0x01010101u; }));
    ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(processor->GetTargetSample(out), 0);
    RObject<CVideoSample> held(out);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const int above = value(x, y > 0 ? y - 1 : y), below = value(x, y + 1 < h ? y + 1 : y);
            const int expected = (above * 64 + value(x, y) * 128 + below * 64 + 128) >> 8;
            ASSERT_EQ(PixelAt(out, x, y) & 0xFF, static_cast<uint32_t>(expected)) << x << "," << y;
        }
}

TEST(AssetVideoProcessing, OtherFormatsAreConvertedWhenAsked) {
    RObject<CVideoProperties> input(Describe(FourCharCode("UYVY"), 16, 8));
    RObject<CAssetVideoProcessorIPP> processor(Processor(input, 16, 8, 4));
    ASSERT_EQ(processor->ForceFormatConversion(true), 0);
    EXPECT_TRUE(processor->FormatConversionIsForced());
    ASSERT_EQ(processor->Begin(), 0);
    bool through = true;
    ASSERT_EQ(processor->GetWillPassthroughState(&through), 0);
    EXPECT_FALSE(through);
    // Mid grey in 4:2:2: U Y V Y bytes.
    RObject<CByteArray> bytes(new CByteArray(16 * 8 * 2));
    for (int i = 0; i < 16 * 8; i++) {
        bytes->GetData()[2 * i] = 128;
        bytes->GetData()[2 * i + 1] = 126;
    }
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, 32));
    RObject<CVideoSample> picture(new CVideoSample(0, 1, 0));
    picture->SetDataReference(reference);
    ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
    CVideoSample* out = nullptr;
    ASSERT_EQ(processor->GetTargetSample(out), 0);
    RObject<CVideoSample> held(out);
    const uint32_t first = PixelAt(out, 0, 0);
    const int b = first & 0xFF, g = (first >> 8) & 0xFF, r = (first >> 16) & 0xFF;
    EXPECT_NEAR(b, 128, 3);
    EXPECT_EQ(b, g);
    EXPECT_EQ(g, r);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++)
            ASSERT_EQ(PixelAt(out, x, y), first);
}

TEST(AssetVideoProcessing, SetUpRefusalsAndTheFullQueue) {
    RObject<CVideoProperties> input(Describe(Bgra, 64, 48));
    RObject<CAssetVideoProcessorIPP> processor(CAssetVideoProcessorIPP::Create());
    EXPECT_EQ(processor->SetInputProperties(nullptr), RESULT_NULL_POINTER);
    RObject<CVideoProperties> empty(Describe(Bgra, 0, 48));
    EXPECT_EQ(processor->SetInputProperties(empty), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor->Begin(), RESULT_BAD_ORDER_ERROR);
    ASSERT_EQ(processor->SetInputProperties(input), 0);
    EXPECT_EQ(processor->Begin(), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor->SetTargetDimensions(0, 10), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(processor->SetTargetDimensions(32, 24), 0);
    EXPECT_EQ(processor->SetRotation(45, false, false), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor->SetCrop(Rectangle<int>(-1, 0, 0, 0)), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(processor->SetReinterlacingMode(1), RESULT_NOT_IMPLEMENTED);
    ASSERT_EQ(processor->SetCrop(Rectangle<int>(20, 28, 0, 0)), 0);
    EXPECT_EQ(processor->Begin(), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(processor->SetCrop(Rectangle<int>(0, 0, 30, 34)), 0);
    EXPECT_EQ(processor->Begin(), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(processor->SetCrop(Rectangle<int>(2, 2, 2, 2)), 0);
    ASSERT_EQ(processor->Begin(), 0);
    EXPECT_EQ(processor->SetDeinterlacingMode(1), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor->SetTargetDimensions(16, 16), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor->SetInputProperties(input), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(processor->AddSourceSample(nullptr, nullptr), RESULT_ARGUMENT_NULL);

    // 33 pictures and none taken: the 33rd is lost.
    for (int i = 0; i < 33; i++) {
        RObject<CVideoSample> picture(Picture(
            64, 48, [](int, int) { return Inside; }, i, i));
        ASSERT_EQ(processor->AddSourceSample(picture, nullptr), 0);
    }
    int taken = 0;
    CVideoSample* out = nullptr;
    while (processor->GetTargetSample(out) == 0) {
        EXPECT_EQ(out->GetFrameNumber(), taken);
        out->Release();
        taken++;
    }
    EXPECT_EQ(taken, 32);
    EXPECT_EQ(processor->End(), 0);
    EXPECT_EQ(processor->SetDeinterlacingMode(1), 0);

    const double white[4] = {1.0, 1.0, 1.0, 1.0};
    const double mixed[4] = {0.5, 0.25, 1.2, -0.1};
    EXPECT_EQ(CAssetVideoProcessorIPP::ColorFromSRGBPixel(white), 0xFFFFFFFFu);
    EXPECT_EQ(CAssetVideoProcessorIPP::ColorFromSRGBPixel(mixed), 0x008040FFu);
}

namespace {

// A reader of BGRA pictures numbered from 0, one per tick.
class NumberedReader : public CAssetVideoReader {
public:
    NumberedReader(int width, int height, int count, int fieldOrder)
        : width(width), height(height), count(count), properties(Describe(Bgra, width, height, fieldOrder)) {}
    ~NumberedReader() override { properties->Release(); }

    CValueList<unsigned int>* GetFormats() override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(Bgra);
        return list;
    }
    int SetGraphicsContext(CGraphicsContext*) override { return 0; }
    int SetMetadataEnabled(bool) override { return 0; }
    int SetFormat(uint32_t code) override {
        format = code;
        return 0;
    }
    int Begin() override { return 0; }
    int End() override {
        ended++;
        return 0;
    }
    CVideoProperties* GetProperties() override { return AddReference(properties); }
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return count; }
    int SetPlayHeadDirection(int) override { return 0; }
    int GetPlayHeadDirection() override { return 0; }
    int64_t GetTimeScale() override { return 25; }
    int64_t GetTime() override { return next; }
    int Seek(int64_t t, int) override {
        if (t < 0 || t >= count) return RESULT_BEYOND_END_OF_SAMPLES;
        next = t;
        return 0;
    }
    int ReadSample(CVideoSample*& picture) override {
        picture = nullptr;
        if (next >= count) return RESULT_BEYOND_END_OF_SAMPLES;
        const int n = static_cast<int>(next++);
        picture = Picture(
            width, height, [n](int, int y) { return 0xFF000000u | uint32_t(n) << 16 | uint32_t(y); }, n, n);
        return 0;
    }

    int width, height, count;
    int64_t next = 0;
    uint32_t format = 0;
    int ended = 0;
    CVideoProperties* properties;
};

} // namespace

TEST(AssetVideoCompositionChain, DoubleRatePicturesInTheRequestedFormat) {
    struct Case {
        const char* name;
        uint32_t format;
        bool converted;
    };
    for (const Case& c : {Case{"as processed", Bgra, false}, Case{"converted", FourCharCode("UYVY"), true}}) {
        SCOPED_TRACE(c.name);
        RObject<NumberedReader> reader(new NumberedReader(16, 8, 3, 2));
        RObject<CAssetVideoProcessorIPP> processor(CAssetVideoProcessorIPP::Create());
        ASSERT_EQ(processor->SetTargetDimensions(16, 8), 0);
        ASSERT_EQ(processor->SetDeinterlacingMode(2), 0);
        RObject<CAssetVideoComposition> composition(new CAssetVideoComposition());
        EXPECT_EQ(composition->Begin(), RESULT_NULL_POINTER);
        ASSERT_EQ(composition->SetSource(reader), 0);
        ASSERT_EQ(composition->SetProcessor(processor), 0);
        ASSERT_EQ(composition->SetFormat(c.format), 0);
        ASSERT_EQ(composition->Begin(), 0);
        EXPECT_EQ(reader->format, Bgra);
        EXPECT_EQ(composition->HasConverter(), c.converted);
        RObject<CVideoProperties> described(composition->GetProperties());
        EXPECT_EQ(described->GetFormat(), c.format);
        EXPECT_EQ(described->GetTimeScale(), 50);
        // Two pictures a frame, both fields converted alike.
        for (int k = 0; k < 6; k++) {
            CVideoSample* picture = nullptr;
            ASSERT_EQ(composition->ReadSample(picture), 0) << k;
            ASSERT_NE(picture, nullptr) << k;
            RObject<CVideoSample> held(picture);
            EXPECT_EQ(picture->GetFrameNumber(), k);
            EXPECT_EQ(picture->GetTime(), k / 2 * 2 + k % 2);
            RObject<CLockedDataReference> bytes(picture->GetLockedDataReference());
            EXPECT_EQ(bytes->GetLength(), c.converted ? 16 * 8 * 2 : 16 * 8 * 4);
            if (!c.converted) {
                // Rows hold their number: kept and rebuilt rows alike give it back.
                EXPECT_EQ(PixelAt(picture, 3, 2) & 0xFF, 2u);
                EXPECT_EQ(PixelAt(picture, 3, 3) & 0xFF, 3u);
                EXPECT_EQ(PixelAt(picture, 0, 0) >> 16 & 0xFF, static_cast<uint32_t>(k / 2));
            }
        }
        CVideoSample* none = nullptr;
        EXPECT_EQ(composition->ReadSample(none), RESULT_BEYOND_END_OF_SAMPLES);
        ASSERT_EQ(composition->Seek(1, 0), 0);
        ASSERT_EQ(composition->ReadSample(none), 0);
        RObject<CVideoSample> again(none);
        EXPECT_EQ(again->GetFrameNumber(), 2);
        EXPECT_EQ(composition->Seek(7, 0), RESULT_BEYOND_END_OF_SAMPLES);
        EXPECT_EQ(composition->End(), 0);
        EXPECT_EQ(reader->ended, 1);
    }
}
