#include "Media/Video/VideoFormat.h"

#include "FormatTableChecks.h"
#include "ObjectReferences.h"

#include <gtest/gtest.h>

using namespace Orvelle::Kiv;
using FormatTableChecks::Text;

namespace {
constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}
} // namespace

TEST(VideoFormat, TableIsCompleteAndEveryChainEndsAtANamedRoot) {
    static_assert(sizeof(VideoFormat::formats) / sizeof(VideoFormat::formats[0]) == 579);
    FormatTableChecks::ExpectWellFormed(VideoFormat::formats, VideoFormat::FormatCount, {108, 225, 246}, 3,
                                        {&VideoFormat::GetName, &VideoFormat::GetEquivalentFormat,
                                         &VideoFormat::GetCategoricalFormat,
                                         &VideoFormat::GetCanonicalFormat});
}

TEST(VideoFormat, WalksOverFamiliesSpellingsAndNumericCodes) {
    const struct {
        uint32_t code;
        const char* name;
        uint32_t equivalent;
        uint32_t categorical;
        uint32_t canonical;
    } cases[] = {
        // A spelling of a root: the root's name, no family.
        {F("x264"), "H.264", F("h264"), 0, F("h264")},
        {F("h264"), "H.264", F("h264"), 0, F("h264")},
        {F("hev1"), "HEVC", F("hvc1"), 0, F("hvc1")},
        {F("dvhd"), "DVCPRO HD", F("dvh1"), 0, F("dvh1")},
        {F("JFIF"), "Photo JPEG", F("jpeg"), 0, F("jpeg")},
        // Photo JPEG and Motion JPEG are separate roots.
        {F("jpeg"), "Photo JPEG", F("jpeg"), 0, F("jpeg")},
        {F("mjpg"), "Motion JPEG", F("mjpg"), 0, F("mjpg")},
        {F("MJPG"), "Motion JPEG", F("mjpg"), 0, F("mjpg")},
        // Named family members two and three steps from their root.
        {F("apcn"), "Apple ProRes 422", F("apcn"), F("apc "), F("ap  ")},
        {F("apch"), "Apple ProRes 422 (HQ)", F("apch"), F("apc "), F("ap  ")},
        {F("ap4x"), "Apple ProRes 4444 XQ", F("ap4x"), F("ap4h"), F("ap  ")},
        {F("ap  "), "Apple ProRes", F("ap  "), 0, F("ap  ")},
        {F("ai5q"), "AVC-Intra Class 50, 720p25/50", F("ai5q"), F("ai5 "), F("h264")},
        {F("ai12"), "AVC-Intra Class 100, 1080p25/50", F("ai12"), F("ai1 "), F("h264")},
        {F("AVCI"), "AVC-Intra", F("AVCI"), F("h264"), F("h264")},
        {F("mx5p"), "MPEG IMX 50 PAL", F("mx5p"), F("mx5 "), F("mp2v")},
        {F("hdv6"), "HDV, 1080p24", F("hdv6"), F("hdv "), F("mp2v")},
        {F("xdh2"), "XDCAM HD422, 540p", F("xdh2"), F("xd  "), F("mp2v")},
        {F("dvh6"), "DVCPRO HD, 1080i60", F("dvh6"), F("dvh1"), F("dvh1")},
        // Vendor codes: the upper-case spelling is unnamed, the lower-case one has its own name.
        {F("XVID"), "MPEG-4 Part 2", F("mp4v"), 0, F("mp4v")},
        {F("xvid"), "Xvid MPEG-4", F("xvid"), F("mp4v"), F("mp4v")},
        {F("divx"), "DivX MPEG-4", F("DX50"), F("mp4v"), F("mp4v")},
        {F("div3"), "Microsoft MPEG-4 Version 3", F("Mp43"), 0, F("Mp43")},
        // Pixel formats: an unnamed spelling takes the family of the named row it reaches.
        {F("2vuy"), "Packed YUV 4:2:2 U:Y:V:Y", F("UYVY"), F("YUV "), F("YUV ")},
        {F("UYVY"), "Packed YUV 4:2:2 U:Y:V:Y", F("UYVY"), F("YUV "), F("YUV ")},
        {F("cyuv"), "Packed YUV 4:2:2 U:Y:V:Y, Flipped Vertically", F("CYUV"), F("UYVY"), F("YUV ")},
        {F("i420"), "Planar YUV 4:2:0 Y:U:V", F("I420"), F("YUV "), F("YUV ")},
        {F("I0AL"), "Planar 4:2:0 Y:U:V, 10-Bit, Little Endian", F("I0AL"), F("I420"), F("YUV ")},
        {F("r4fl"), "Packed YUV 4:4:4:4  A:Y:U:V, 32-Bit Floating Point", F("r4fl"), F("YUV "), F("YUV ")},
        {F("RGBP"), "Palettized Packed RGB 4:4:4", F("RGBP"), 0x00000018u, F("RGB ")},
        {0x00000018u, "Packed RGB", 0x00000018u, F("RGB "), F("RGB ")},
        {F("RGBT"), "Packed RGBA, 16-Bit", F("AV16"), F("RGB "), F("RGB ")},
        // Little-endian format tags read as codes.
        {0x01000000u, "Microsoft RLE", F("WRLE"), 0, F("WRLE")},
        {0x04000000u, "MPEG-4 Part 2", F("mp4v"), 0, F("mp4v")},
        {F("KMVC"), "Karl Morton's Video Codec (Worms)", F("KMVC"), 0, F("KMVC")},
        {F("encv"), "MPEG-4 Protected Video", F("encv"), F("drm "), F("drm ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.code));
        EXPECT_STREQ(VideoFormat::GetName(c.code), c.name);
        EXPECT_EQ(VideoFormat::GetEquivalentFormat(c.code), c.equivalent);
        EXPECT_EQ(VideoFormat::GetCategoricalFormat(c.code), c.categorical);
        EXPECT_EQ(VideoFormat::GetCanonicalFormat(c.code), c.canonical);
    }
}

TEST(VideoFormat, UnknownCodesHaveNoNameAndNoFormats) {
    // 'dn1x' is named by the Avid table but has no row here; audio codes are not video codes.
    for (uint32_t code : {0u, F("zzzz"), F("dn1x"), F("sowt"), F("h266"), 0xFFFFFFFFu}) {
        SCOPED_TRACE(Text(code));
        EXPECT_EQ(VideoFormat::GetName(code), nullptr);
        EXPECT_EQ(VideoFormat::GetEquivalentFormat(code), 0u);
        EXPECT_EQ(VideoFormat::GetCategoricalFormat(code), 0u);
        EXPECT_EQ(VideoFormat::GetCanonicalFormat(code), 0u);
    }
}

TEST(VideoFormat, IsFormatFollowsTheChainUpwardsOnly) {
    const struct {
        uint32_t code;
        uint32_t format;
        bool expected;
    } cases[] = {
        {F("dvh6"), F("dvh1"), true},   {F("dvh6"), F("dv  "), false},
        {F("ai5q"), F("ai5 "), true},   {F("ai5q"), F("AVCI"), true},
        {F("ai5q"), F("h264"), true},   {F("ai5q"), F("ai1 "), false},
        {F("h264"), F("ai5q"), false}, // a root is not one of its members
        {F("RGBP"), 0x00000018u, true}, {F("2vuy"), F("UYVY"), true},
        {F("2vuy"), F("YUYV"), false},  {F("x264"), 0, false},
        {F("zzzz"), F("zzzz"), true}, // the code itself, even without a row
        {F("zzzz"), F("h264"), false},  {0, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoFormat::IsFormat(c.code, c.format), c.expected)
            << Text(c.code) << " is " << Text(c.format);
    }
}
