#include "Media/CVideoProperties.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoConfiguration.h"

#include "ObjectReferences.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <set>

using namespace Orvelle::Kiv;

namespace {
constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

RObject<CVideoProperties> MakeProperties(uint32_t format, int width, int height) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    EXPECT_GE(properties->SetFormat(format), 0);
    EXPECT_EQ(properties->SetWidth(width), 0);
    EXPECT_EQ(properties->SetHeight(height), 0);
    return properties;
}
} // namespace

// Every standard configuration, with a stored raster of 1366 x 768 (an odd
// number of 6-pixel groups, so the 10-bit rounding shows): the formats that
// fix a raster report it, and each format's row and frame length follow.
TEST(VideoConfigurationFrames, EveryStandardConfigurationGivesItsStrideAndFrameSize) {
    const struct {
        uint32_t format;
        int width;
        int height;
        int stride;
        int length;
    } cases[] = {
        {F("mp1v"), 1366, 768, 0, 0},
        {F("dvc "), 720, 480, 0, 120000},
        {F("dvpn"), 720, 480, 0, 0},
        {F("dv5n"), 720, 480, 0, 0},
        {F("dv1n"), 720, 480, 0, 0},
        {F("dvcp"), 720, 576, 0, 0},
        {F("dvpp"), 720, 576, 0, 0},
        {F("dv5p"), 720, 576, 0, 0},
        {F("dv1p"), 720, 576, 0, 0},
        {F("dvh6"), 1280, 1080, 0, 0},
        {F("dvh5"), 1440, 1080, 0, 0},
        {F("dvh3"), 1280, 1080, 0, 0},
        {F("dvh2"), 1440, 1080, 0, 0},
        {F("dvh4"), 960, 720, 0, 0},
        {F("dvhp"), 960, 720, 0, 0},
        {F("dvhq"), 960, 720, 0, 0},
        {F("mx3n"), 720, 512, 0, 0},
        {F("mx4n"), 720, 512, 0, 0},
        {F("mx5n"), 720, 512, 0, 0},
        {F("mx3p"), 720, 608, 0, 0},
        {F("mx4p"), 720, 608, 0, 0},
        {F("mx5p"), 720, 608, 0, 0},
        {F("ai56"), 1440, 1080, 0, 0},
        {F("ai55"), 1440, 1080, 0, 0},
        {F("ai53"), 1440, 1080, 0, 0},
        {F("ai52"), 1440, 1080, 0, 0},
        {F("ai5p"), 960, 720, 0, 0},
        {F("ai5q"), 960, 720, 0, 0},
        {F("ai16"), 1920, 1080, 0, 0},
        {F("ai15"), 1920, 1080, 0, 0},
        {F("ai13"), 1920, 1080, 0, 0},
        {F("ai12"), 1920, 1080, 0, 0},
        {F("ai1p"), 1280, 720, 0, 0},
        {F("ai1q"), 1280, 720, 0, 0},
        {F("aivx"), 1366, 768, 0, 0},
        {F("hdv1"), 1280, 720, 0, 0},
        {F("hdv2"), 1440, 1080, 0, 0},
        {F("hdv3"), 1440, 1080, 0, 0},
        {F("hdv4"), 1280, 720, 0, 0},
        {F("hdv5"), 1280, 720, 0, 0},
        {F("hdv6"), 1440, 1080, 0, 0},
        {F("hdv7"), 1440, 1080, 0, 0},
        {F("hdv8"), 1440, 1080, 0, 0},
        {F("hdv9"), 1280, 720, 0, 0},
        {F("hdva"), 1280, 720, 0, 0},
        {F("xdv1"), 1280, 720, 0, 0},
        {F("xdv2"), 1440, 1080, 0, 0},
        {F("xdv3"), 1440, 1080, 0, 0},
        {F("xdv4"), 1280, 720, 0, 0},
        {F("xdv5"), 1280, 720, 0, 0},
        {F("xdv6"), 1440, 1080, 0, 0},
        {F("xdv7"), 1440, 1080, 0, 0},
        {F("xdv8"), 1440, 1080, 0, 0},
        {F("xdv9"), 1280, 720, 0, 0},
        {F("xdva"), 1280, 720, 0, 0},
        {F("xdvb"), 1920, 1080, 0, 0},
        {F("xdvc"), 1920, 1080, 0, 0},
        {F("xdvd"), 1920, 1080, 0, 0},
        {F("xdve"), 1920, 1080, 0, 0},
        {F("xdvf"), 1920, 1080, 0, 0},
        {F("xd51"), 1280, 720, 0, 0},
        {F("xd54"), 1280, 720, 0, 0},
        {F("xd55"), 1280, 720, 0, 0},
        {F("xd59"), 1280, 720, 0, 0},
        {F("xd5a"), 1280, 720, 0, 0},
        {F("xd5b"), 1920, 1080, 0, 0},
        {F("xd5c"), 1920, 1080, 0, 0},
        {F("xd5d"), 1920, 1080, 0, 0},
        {F("xd5e"), 1920, 1080, 0, 0},
        {F("xd5f"), 1920, 1080, 0, 0},
        {F("apcn"), 1366, 768, 0, 0},
        {F("apch"), 1366, 768, 0, 0},
        {F("apcs"), 1366, 768, 0, 0},
        {F("apco"), 1366, 768, 0, 0},
        {F("UYVY"), 1366, 768, 2732, 2098176},
        {F("VYUY"), 1366, 768, 2732, 2098176},
        {F("YUYV"), 1366, 768, 2732, 2098176},
        {F("YVYU"), 1366, 768, 2732, 2098176},
        {F("Y211"), 1366, 768, 0, 0},
        {F("v210"), 1366, 768, 3712, 2850816},
        {F("v216"), 1366, 768, 5464, 4196352},
        {F("I422"), 1366, 768, 1366, 2098176},
        {F("J422"), 1366, 768, 0, 0},
        {F("YV16"), 1366, 768, 1366, 2098176},
        {F("I42A"), 1366, 768, 0, 0},
        {F("NV16"), 1366, 768, 0, 0},
        {F("NV61"), 1366, 768, 0, 0},
        {F("ap4h"), 1366, 768, 0, 0},
        {F("ap4x"), 1366, 768, 0, 0},
        {F("v308"), 1366, 768, 4098, 3147264},
        {F("v408"), 1366, 768, 5464, 4196352},
        {F("v410"), 1366, 768, 5464, 4196352},
        {F("y416"), 1366, 768, 10928, 8392704},
        {F("r4fl"), 1366, 768, 21856, 16785408},
        {F("YUVA"), 1366, 768, 0, 0},
        {F("I444"), 1366, 768, 1366, 3147264},
        {F("J444"), 1366, 768, 0, 0},
        {F("YV24"), 1366, 768, 1366, 3147264},
        {F("norm"), 1366, 768, 2732, 8392704},
        {F("RGBA"), 1366, 768, 5464, 4196352},
        {F("32RR"), 1366, 768, 5464, 4196352},
        {F("24BG"), 1366, 768, 4098, 3147264},
        {F("24BR"), 1366, 768, 4098, 3147264},
        {0x00000018u, 1366, 768, 4098, 3147264},
        {F("24RR"), 1366, 768, 4098, 3147264},
        {F("BGRA"), 1366, 768, 5464, 4196352},
        {F("32BR"), 1366, 768, 5464, 4196352},
        {0x00000020u, 1366, 768, 5464, 4196352},
        {F("b48r"), 1366, 768, 0, 0},
        {F("b64a"), 1366, 768, 10928, 8392704},
        {F("A46L"), 1366, 768, 10928, 8392704},
        {F("L64A"), 1366, 768, 10928, 8392704},
        {F("I440"), 1366, 768, 1366, 0},
        {F("J440"), 1366, 768, 0, 0},
        {F("I420"), 1366, 768, 1366, 1573632},
        {F("J420"), 1366, 768, 0, 0},
        {F("YV12"), 1366, 768, 1366, 1573632},
        {F("I40A"), 1366, 768, 0, 0},
        {F("NV12"), 1366, 768, 1366, 1573632},
        {F("NV21"), 1366, 768, 1366, 1573632},
        {F("WVC1"), 1366, 768, 0, 0},
        {F("WMV1"), 1366, 768, 0, 0},
        {F("WMV2"), 1366, 768, 0, 0},
        {F("WMV3"), 1366, 768, 0, 0},
        {F("WMVA"), 1366, 768, 0, 0},
        {F("I411"), 1366, 768, 1366, 1573632},
        {F("Y41B"), 1366, 768, 1366, 1573632},
        {F("I410"), 1366, 768, 0, 0},
        {F("YVU9"), 1366, 768, 0, 0},
    };
    std::set<uint32_t> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        RObject<CVideoProperties> properties = MakeProperties(c.format, 1366, 768);
        ASSERT_NE(properties->GetConfiguration(), nullptr);
        EXPECT_EQ(properties->GetConfiguration(), VideoConfiguration::GetConfiguration(c.format));
        EXPECT_EQ(properties->GetWidth(), c.width);
        EXPECT_EQ(properties->GetHeight(), c.height);
        EXPECT_EQ(properties->GetStride(), c.stride);
        EXPECT_EQ(properties->GetSampleLength(), c.length);
        covered.insert(c.format);
    }
    // The list above is the whole table.
    std::set<uint32_t> keys;
    for (size_t i = 0; i < VideoConfiguration::ConfigurationCount; ++i) {
        keys.insert(static_cast<uint32_t>(VideoConfiguration::Configurations[i].key));
    }
    EXPECT_EQ(covered, keys);
}

TEST(VideoConfigurationFrames, PropertiesUseTheExactFormatOrTheAvidIdentifier) {
    // An alias of a configured format has no configuration: 'x264' keeps its stored raster.
    RObject<CVideoProperties> alias = MakeProperties(F("x264"), 1366, 768);
    EXPECT_EQ(alias->GetConfiguration(), nullptr);
    EXPECT_EQ(alias->GetWidth(), 1366);

    RObject<CVideoProperties> dvh6 = MakeProperties(F("dvh6"), 1920, 1080);
    EXPECT_EQ(dvh6->GetWidth(), 1280);
    EXPECT_EQ(dvh6->GetHeight(), 1080);
    EXPECT_EQ(dvh6->GetPixelAspectRatio().numerator, 3);
    EXPECT_EQ(dvh6->GetPixelAspectRatio().denominator, 2);
    EXPECT_EQ(dvh6->GetSubsampling(), 0x21);
    EXPECT_EQ(dvh6->GetColorSpace(), F("r709"));
    EXPECT_EQ(dvh6->GetFieldOrder(), 2);
    EXPECT_EQ(dvh6->GetBitRate(), 10000000);

    // A DNxHD stream finds its row through its Avid compression identifier.
    RObject<CVideoProperties> avid = MakeProperties(F("AVdn"), 1920, 1080);
    EXPECT_EQ(avid->GetConfiguration(), nullptr);
    ASSERT_GE(avid->SetProperty(VideoProperty::AvidCompression, static_cast<int32_t>(1244)), 0);
    EXPECT_EQ(avid->GetConfiguration(), VideoConfiguration::GetAvidConfiguration(1244));
    EXPECT_EQ(avid->GetWidth(), 1440);
    EXPECT_EQ(avid->GetHeight(), 1080);
    EXPECT_EQ(avid->GetPixelAspectRatio().numerator, 4);
    EXPECT_EQ(avid->GetPixelAspectRatio().denominator, 3);
    EXPECT_EQ(avid->GetFieldOrder(), 2);
}
