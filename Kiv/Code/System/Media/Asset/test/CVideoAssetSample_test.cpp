// A video asset sample takes its pixel buffer from whatever carries the
// frame's pixels: a platform buffer as it is, a surface over one, or the
// frame's own bytes shown as a buffer of the matching platform format.
#include "CByteArray.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsSurface.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Rational.h"
#include "Rectangle.h"
#include "Result.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxPixelBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int Width = 8;
constexpr int Height = 4;

// A surface of the library's own memory, not over a platform buffer.
class CPlainSurface : public CGraphicsSurface {
public:
    CPlainSurface() : CGraphicsSurface(FourCharCode("plsf")) {}
    int Lock() override { return 0; }
    void Unlock() override {}
};

RObject<CVideoProperties> Properties(uint32_t format, int64_t timeScale = 30000) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    properties->SetWidth(Width);
    properties->SetHeight(Height);
    properties->SetTimeScale(timeScale);
    properties->SetFrameDuration(1001);
    return properties;
}

std::vector<unsigned char> Pattern(size_t length) {
    std::vector<unsigned char> bytes(length);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 13 + 5);
    return bytes;
}

// The buffer's rows of rowBytes each.
std::vector<unsigned char> BufferRows(pxBuffer* buffer, int rowBytes) {
    std::vector<unsigned char> rows;
    if (pxBufferLockBaseAddress(buffer, pxLockReadOnly) != 0) return rows;
    const auto* base = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
    const int stride = pxBufferGetBytesPerRow(buffer);
    for (int y = 0; base != nullptr && y < pxBufferGetHeight(buffer); y++)
        rows.insert(rows.end(), base + y * stride, base + y * stride + rowBytes);
    pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    return rows;
}

enum class Payload { None, PlatformBuffer, SurfaceOverBuffer, PlainSurface, Bytes };

struct PayloadCase {
    const char* name;
    Payload payload;
    uint32_t format; // of the properties
    bool passThru;
    uint32_t pixelFormat; // of the buffer the sample carries; 0: none
    bool sameBuffer;      // the platform buffer itself, not a new one
};

TEST(VideoAssetSamplePixels, BufferFollowsWhatCarriesThePixels) {
    const PayloadCase cases[] = {
        {"no payload", Payload::None, FourCharCode("UYVY"), false, 0, false},
        {"platform buffer", Payload::PlatformBuffer, FourCharCode("BGRA"), false, pxFormatBGRA, true},
        {"surface over a buffer", Payload::SurfaceOverBuffer, FourCharCode("BGRA"), false, pxFormatBGRA,
         true},
        {"surface of its own", Payload::PlainSurface, FourCharCode("BGRA"), false, 0, false},
        {"UYVY bytes", Payload::Bytes, FourCharCode("UYVY"), false, pxFormat2vuy, false},
        {"BGRA bytes", Payload::Bytes, FourCharCode("BGRA"), false, pxFormatBGRA, false},
        {"24BG bytes", Payload::Bytes, FourCharCode("24BG"), false, pxFormat24RGB, false},
        {"yuvs bytes", Payload::Bytes, FourCharCode("yuvs"), false, 0, false},
        {"stored sample", Payload::Bytes, FourCharCode("UYVY"), true, 0, false},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CVideoProperties> properties(Properties(c.format));
        RObject<CVideoSample> frame(new CVideoSample(0, 1001, 0));
        frame->SetTime(6006);
        pxBuffer* platform = nullptr;
        ASSERT_EQ(pxBufferCreate(Width, Height, pxFormatBGRA, &platform), 0);
        int rowBytes = 0;
        std::vector<unsigned char> bytes;
        switch (c.payload) {
        case Payload::None:
            break;
        case Payload::PlatformBuffer:
            frame->SetDataReference(
                RObject<CCVImageBufferDataReference>(new CCVImageBufferDataReference(platform)));
            break;
        case Payload::SurfaceOverBuffer: {
            RObject<CCoreVideoSurface> surface(new CCoreVideoSurface(platform));
            frame->SetDataReference(
                RObject<CGraphicsSurfaceDataReference>(new CGraphicsSurfaceDataReference(surface)));
            break;
        }
        case Payload::PlainSurface: {
            RObject<CPlainSurface> surface(new CPlainSurface());
            frame->SetDataReference(
                RObject<CGraphicsSurfaceDataReference>(new CGraphicsSurfaceDataReference(surface)));
            break;
        }
        case Payload::Bytes: {
            rowBytes = Width * (c.format == FourCharCode("BGRA")   ? 4
                                : c.format == FourCharCode("24BG") ? 3
                                                                   : 2);
            bytes = Pattern(static_cast<size_t>(rowBytes) * Height);
            RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
            frame->SetDataReference(
                RObject<CPixelBufferDataReference>(new CPixelBufferDataReference(array, rowBytes)));
            break;
        }
        }
        RObject<CVideoAssetSample> sample(new CVideoAssetSample());
        ASSERT_EQ(sample->SetVideoSample(properties, frame, 2, 1, c.passThru), 0);
        EXPECT_EQ(sample->GetFrameNumber(), 2);
        EXPECT_EQ(sample->GetTrackIndex(), 1);
        EXPECT_EQ(sample->GetFormat(), c.format);
        EXPECT_NEAR(sample->CAssetSample::GetTime(), 0.2002, 1e-9);
        pxBuffer* carried = sample->GetPixelBuffer();
        if (c.pixelFormat == 0) {
            EXPECT_EQ(carried, nullptr);
        } else {
            ASSERT_NE(carried, nullptr);
            EXPECT_EQ(pxBufferGetPixelFormat(carried), c.pixelFormat);
            EXPECT_EQ(carried == platform, c.sameBuffer);
            if (!bytes.empty()) {
                EXPECT_TRUE(BufferRows(carried, rowBytes) == bytes) << "the frame's own bytes";
            }
        }
        pxBufferRelease(carried);
        // Refilling drops the buffer held before.
        const int held = pxBufferGetRetainCount(platform);
        ASSERT_EQ(sample->SetVideoSample(properties, nullptr, 0, 0, false), 0);
        CVideoSample* none = nullptr;
        sample->GetVideoSample(none);
        EXPECT_EQ(none, nullptr);
        ReleaseReference(none);
        if (c.sameBuffer) {
            EXPECT_EQ(pxBufferGetRetainCount(platform), held - 1);
        }
        sample = nullptr;
        frame = nullptr;
        EXPECT_EQ(pxBufferGetRetainCount(platform), 1) << "nothing keeps the platform buffer";
        pxBufferRelease(platform);
    }
}

TEST(VideoAssetSamplePixels, AttachmentsWithoutABufferAreNoFailure) {
    RObject<CVideoProperties> properties(Properties(FourCharCode("UYVY")));
    properties->SetCleanAperture(Rectangle<int>(0, 0, 8, 8));
    properties->SetPixelAspectRatio(Rational<int>(10, 11));
    RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
    RObject<CVideoAssetSample> stored(new CVideoAssetSample());
    ASSERT_EQ(stored->SetVideoSample(properties, frame, 0, 0, true), 0);
    EXPECT_EQ(stored->SetCleanAperture(properties), 0);
    stored->SetPixelAspectRatio(properties);
    stored->AssignColorSpace("HDTV");
    EXPECT_EQ(stored->SetCleanAperture(nullptr), RESULT_NULL_POINTER);
    pxBuffer* none = stored->GetPixelBuffer();
    EXPECT_EQ(none, nullptr);
    pxBufferRelease(none);
}

TEST(VideoAssetSamplePixels, TimeInSecondsFromTheTimeScale) {
    const struct {
        int64_t timeScale;
        int64_t time;
        double seconds;
    } cases[] = {{30000, 6006, 0.2002}, {25, 50, 2.0}, {0, 7, 7.0}, {-1, 3, 3.0}};
    for (const auto& c : cases) {
        RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
        frame->SetTime(c.time);
        RObject<CVideoAssetSample> sample(new CVideoAssetSample());
        ASSERT_EQ(sample->SetVideoSample(Properties(FourCharCode("UYVY"), c.timeScale), frame, 0, 0, true),
                  0);
        EXPECT_NEAR(sample->CAssetSample::GetTime(), c.seconds, 1e-9) << c.timeScale;
        EXPECT_EQ(sample->GetTime(), c.time);
    }
}

} // namespace
