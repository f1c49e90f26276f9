#include "Media/Video/AvidCompression.h"
#include "Media/Video/VideoConfiguration.h"

#include "ObjectReferences.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Orvelle::Kiv;

namespace {
constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}
constexpr int32_t S(const char (&text)[5]) {
    return static_cast<int32_t>(FourCharCode(text));
}
} // namespace

// Found by argument-dependent look-up from inside GoogleTest.
namespace Orvelle::Kiv {
bool operator==(const VideoConfiguration& a, const VideoConfiguration& b) {
    return a.width == b.width && a.height == b.height && a.aspectNumerator == b.aspectNumerator &&
           a.aspectDenominator == b.aspectDenominator && a.subsampling == b.subsampling &&
           a.colorSpace == b.colorSpace && a.rateNumerator == b.rateNumerator &&
           a.rateDenominator == b.rateDenominator && a.fieldOrder == b.fieldOrder && a.bitRate == b.bitRate &&
           a.key == b.key;
}

std::ostream& operator<<(std::ostream& out, const VideoConfiguration& c) {
    return out << c.width << "x" << c.height << " par " << c.aspectNumerator << ":" << c.aspectDenominator
               << " sub 0x" << std::hex << c.subsampling << " colour 0x" << c.colorSpace << std::dec
               << " rate " << c.rateNumerator << "/" << c.rateDenominator << " order " << c.fieldOrder
               << " bits " << c.bitRate << " key " << c.key;
}
} // namespace Orvelle::Kiv

namespace {

// Shape of a table: keys unique and non-zero, the closing row all zeros, and
// every value in its range.
void ExpectWellFormed(const VideoConfiguration* rows, size_t count) {
    std::set<int32_t> keys;
    for (size_t i = 0; i < count; ++i) {
        const VideoConfiguration& c = rows[i];
        SCOPED_TRACE(c);
        EXPECT_NE(c.key, 0);
        EXPECT_TRUE(keys.insert(c.key).second) << "duplicate key";
        EXPECT_GE(c.width, 0);
        EXPECT_GE(c.height, 0);
        EXPECT_GE(c.aspectNumerator, 0);
        EXPECT_GE(c.aspectDenominator, 1);
        EXPECT_TRUE(c.rateDenominator == 1 || c.rateDenominator == 1001);
        if (c.rateDenominator == 1001) {
            EXPECT_TRUE(c.rateNumerator == 0 || c.rateNumerator == 24000 || c.rateNumerator == 30000 ||
                        c.rateNumerator == 60000);
        }
        EXPECT_TRUE(c.fieldOrder >= 0 && c.fieldOrder <= 3);
        EXPECT_GE(c.bitRate, 0);
        const std::set<int32_t> subsamplings = {0, 0x11, 0x12, 0x21, 0x22, 0x41, 0x44};
        EXPECT_TRUE(subsamplings.count(c.subsampling));
        const std::set<int32_t> colours = {0, S("r601"), S("n601"), S("p601"), S("r709"), S("sRGB")};
        EXPECT_TRUE(colours.count(c.colorSpace));
    }
    EXPECT_EQ(rows[count], (VideoConfiguration{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}
} // namespace

TEST(VideoConfiguration, TablesAreCompleteAndEndWithAnEmptyRow) {
    ExpectWellFormed(VideoConfiguration::Configurations, VideoConfiguration::ConfigurationCount);
    ExpectWellFormed(VideoConfiguration::AvidConfigurations, VideoConfiguration::AvidConfigurationCount);
    static_assert(std::size(VideoConfiguration::Configurations) == 130);
    static_assert(std::size(VideoConfiguration::AvidConfigurations) == 63);
}

TEST(VideoConfiguration, FormatRowsFixRasterAspectCodingAndRate) {
    const VideoConfiguration cases[] = {
        {1280, 1080, 3, 2, 0x21, S("r709"), 30000, 1001, 2, 10000000, S("dvh6")},
        {1440, 1080, 4, 3, 0x21, S("r709"), 25, 1, 2, 10000000, S("dvh5")},
        {960, 720, 4, 3, 0x21, S("r709"), 0, 1001, 1, 5000000, S("dvh4")},
        {720, 480, 0, 1, 0x41, S("n601"), 30000, 1001, 3, 25000000, S("dvc ")},
        {720, 480, 0, 1, 0x41, S("n601"), 30000, 1001, 3, 25000000, S("dvpn")},
        {720, 576, 0, 1, 0x22, S("p601"), 25, 1, 3, 25000000, S("dvcp")},
        {720, 576, 0, 1, 0x41, S("p601"), 25, 1, 3, 25000000, S("dvpp")},
        {720, 576, 0, 1, 0x21, S("p601"), 25, 1, 3, 100000000, S("dv1p")},
        {720, 512, 0, 1, 0x21, S("n601"), 30000, 1001, 2, 30000000, S("mx3n")},
        {720, 608, 0, 1, 0x21, S("p601"), 25, 1, 2, 50000000, S("mx5p")},
        {1440, 1080, 4, 3, 0x22, S("r709"), 0, 1001, 1, 50000000, S("ai53")},
        {1920, 1080, 1, 1, 0x21, S("r709"), 0, 1, 1, 100000000, S("ai12")},
        {0, 0, 0, 1, 0, S("r709"), 0, 1, 0, 0, S("aivx")},
        {1280, 720, 1, 1, 0x22, S("r709"), 60000, 1001, 1, 18300000, S("hdv9")},
        {1920, 1080, 1, 1, 0x22, S("r709"), 25, 1, 2, 0, S("xdvc")},
        {1920, 1080, 1, 1, 0x21, S("r709"), 24000, 1001, 1, 50000000, S("xd5d")},
        {0, 0, 0, 1, 0x22, S("r601"), 0, 1, 1, 0, S("mp1v")},
        {0, 0, 0, 1, 0x21, 0, 0, 1, 0, 0, S("UYVY")},
        {0, 0, 0, 1, 0x11, 0, 0, 1, 0, 0, 0x00000018},
        {0, 0, 0, 1, 0x11, 0, 0, 1, 0, 0, 0x00000020},
        {0, 0, 0, 1, 0x11, 0, 0, 1, 0, 0, S("norm")},
        {0, 0, 0, 1, 0x12, 0, 0, 1, 0, 0, S("J440")},
        {0, 0, 0, 1, 0x22, 0, 0, 1, 0, 0, S("WMVA")},
        {0, 0, 0, 1, 0x41, 0, 0, 1, 0, 0, S("Y41B")},
        {0, 0, 0, 1, 0x44, 0, 0, 1, 0, 0, S("YVU9")},
    };
    for (const VideoConfiguration& expected : cases) {
        const VideoConfiguration* found =
            VideoConfiguration::GetConfiguration(static_cast<uint32_t>(expected.key));
        ASSERT_NE(found, nullptr) << expected;
        EXPECT_EQ(*found, expected);
    }
}

TEST(VideoConfiguration, LookupsMatchKeysExactlyAndNeverReturnTheEndRow) {
    // No alias is followed: 'x264', '2vuy' and the family codes have no row of their own.
    for (uint32_t format :
         {0u, F("x264"), F("h264"), F("2vuy"), F("dvh1"), F("ai5 "), F("zzzz"), 0xFFFFFFFFu}) {
        EXPECT_EQ(VideoConfiguration::GetConfiguration(format), nullptr) << std::hex << format;
    }
    for (int id : {0, -1, 1, 81, 1236, 9999}) {
        EXPECT_EQ(VideoConfiguration::GetAvidConfiguration(id), nullptr) << id;
    }
    const VideoConfiguration* avid = VideoConfiguration::GetAvidConfiguration(1244);
    ASSERT_NE(avid, nullptr);
    EXPECT_EQ(*avid, (VideoConfiguration{1440, 1080, 4, 3, 0x21, S("r709"), 0, 1, 2, 0, 1244}));
    avid = VideoConfiguration::GetAvidConfiguration(160);
    ASSERT_NE(avid, nullptr);
    EXPECT_EQ(*avid, (VideoConfiguration{720, 0, 0, 1, 0x21, S("r601"), 0, 1, 2, 50000000, 160}));
    avid = VideoConfiguration::GetAvidConfiguration(1256);
    ASSERT_NE(avid, nullptr);
    EXPECT_EQ(*avid, (VideoConfiguration{1920, 1080, 1, 1, 0x11, S("sRGB"), 0, 1, 1, 0, 1256}));
    avid = VideoConfiguration::GetAvidConfiguration(3427);
    ASSERT_NE(avid, nullptr);
    EXPECT_EQ(*avid, (VideoConfiguration{0, 0, 1, 1, 0x21, S("r709"), 24000, 1001, 1, 0, 3427}));
}

// Every Avid identifier has a configuration, and the DVCPRO HD and AVC-Intra
// identifiers agree with the configuration of their equivalent format: same
// raster, aspect, coding, field order and bit rate, and the same rate where
// the format fixes one (else the same rate family).
TEST(VideoConfiguration, AvidRowsAgreeWithTheAvidTableAndTheirEquivalentFormats) {
    std::vector<int32_t> identifierIds, configurationIds;
    for (const AvidCompression::Identifier& row : AvidCompression::identifiers)
        identifierIds.push_back(row.id);
    for (size_t i = 0; i < VideoConfiguration::AvidConfigurationCount; ++i) {
        configurationIds.push_back(VideoConfiguration::AvidConfigurations[i].key);
    }
    EXPECT_EQ(configurationIds, identifierIds);

    int compared = 0;
    for (const AvidCompression::Identifier& row : AvidCompression::identifiers) {
        if (row.format != F("AVd1") && row.format != F("AVin")) continue;
        SCOPED_TRACE(row.id);
        const VideoConfiguration* avid = VideoConfiguration::GetAvidConfiguration(row.id);
        const VideoConfiguration* format = VideoConfiguration::GetConfiguration(row.equivalentFormat);
        ASSERT_NE(avid, nullptr);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(avid->width, format->width);
        EXPECT_EQ(avid->height, format->height);
        EXPECT_EQ(avid->aspectNumerator, format->aspectNumerator);
        EXPECT_EQ(avid->aspectDenominator, format->aspectDenominator);
        EXPECT_EQ(avid->subsampling, format->subsampling);
        EXPECT_EQ(avid->colorSpace, format->colorSpace);
        EXPECT_EQ(avid->fieldOrder, format->fieldOrder);
        EXPECT_EQ(avid->bitRate, format->bitRate);
        EXPECT_EQ(avid->rateDenominator, format->rateDenominator);
        if (format->rateNumerator != 0) {
            EXPECT_EQ(avid->rateNumerator, format->rateNumerator);
        }
        ++compared;
    }
    EXPECT_EQ(compared, 24);
}
