#include "Media/Audio/AudioFormat.h"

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

TEST(AudioFormat, TableIsCompleteAndEveryChainEndsAtANamedRoot) {
    static_assert(sizeof(AudioFormat::formats) / sizeof(AudioFormat::formats[0]) == 158);
    FormatTableChecks::ExpectWellFormed(AudioFormat::formats, AudioFormat::FormatCount, {60, 47, 51}, 3,
                                        {&AudioFormat::GetName, &AudioFormat::GetEquivalentFormat,
                                         &AudioFormat::GetCategoricalFormat,
                                         &AudioFormat::GetCanonicalFormat});
}

TEST(AudioFormat, WalksOverPcmSpellingsAndWaveFormatTags) {
    const struct {
        uint32_t code;
        const char* name;
        uint32_t equivalent;
        uint32_t categorical;
        uint32_t canonical;
    } cases[] = {
        {F("lpcm"), "PCM", F("lpcm"), 0, F("lpcm")},
        {F("sowt"), "PCM, 16-Bit Little-Endian Signed Integer", F("sowt"), F("lpcm"), F("lpcm")},
        {F("s24l"), "PCM, 24-Bit Little-Endian Signed Integer", F("42ni"), F("lpcm"), F("lpcm")},
        {F("f64l"), "PCM, 64-Bit Little-Endian Floating Point", F("46lf"), F("lpcm"), F("lpcm")},
        {F("u8  "), "PCM, 8-Bit Unsigned Integer", F("raw "), F("lpcm"), F("lpcm")},
        {F("mlaw"), "\xCE\xBC-law", F("ulaw"), F("lpcm"), F("lpcm")},
        {F("aac "), "AAC", F("mp4a"), 0, F("mp4a")},
        {F("a52b"), "Dolby Digital Plus, EAC-3", F("ec-3"), 0, F("ec-3")},
        {F("wma3"), "Windows Media Audio 9 Professional", F("WMAP"), 0, F("WMAP")},
        {F("drms"), "iTunes Protected AAC", F("drms"), F("drm "), F("drm ")},
        {F("paac"), "AT&T Bell Labs Perceptual Audio Coder", F("paac"), 0, F("paac")},
        // "ms" and "OV" codes carry a wave format tag in their low half.
        {0x6D730055u, "MPEG Audio Layer 3", F(".mp3"), F("mpga"), F("mpga")},
        {0x4F560055u, "MPEG Audio Layer 3", F(".mp3"), F("mpga"), F("mpga")},
        {0x4F560002u, "Microsoft ADPCM", 0x6D730002u, 0, 0x6D730002u},
        {0x6D732001u, "DTS", F("dts "), 0, F("dts ")},
        {0x6D730050u, "Microsoft MPEG Audio Layer 1/2", 0x6D730050u, F("mpga"), F("mpga")},
        {0x70020000u, "Sony Adaptive Transform Acoustic Coding (ATRAC), Version 3", 0x70020000u, F("atr1"),
         F("atr1")},
        {0x22000000u, "TrueSpeech", 0x22000000u, 0, 0x22000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.code));
        EXPECT_STREQ(AudioFormat::GetName(c.code), c.name);
        EXPECT_EQ(AudioFormat::GetEquivalentFormat(c.code), c.equivalent);
        EXPECT_EQ(AudioFormat::GetCategoricalFormat(c.code), c.categorical);
        EXPECT_EQ(AudioFormat::GetCanonicalFormat(c.code), c.canonical);
    }
}

TEST(AudioFormat, UnknownCodesHaveNoNameAndNoFormats) {
    // Video codes and tags the table does not carry are unknown here.
    for (uint32_t code : {0u, F("h264"), F("avc1"), 0x6D730001u, 0x01000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(Text(code));
        EXPECT_EQ(AudioFormat::GetName(code), nullptr);
        EXPECT_EQ(AudioFormat::GetEquivalentFormat(code), 0u);
        EXPECT_EQ(AudioFormat::GetCategoricalFormat(code), 0u);
        EXPECT_EQ(AudioFormat::GetCanonicalFormat(code), 0u);
    }
    // The same code means different things in the two tables.
    EXPECT_STREQ(AudioFormat::GetName(F("drm ")), "Protected Audio");
    EXPECT_STREQ(AudioFormat::GetName(F("alac")), "Apple Lossless");
}
