// The output library's audio converter over the media library's format and
// rate converters, and its own stereo-to-mono fold.
#include "ComponentCatalogue.h"
#include "moAudioConverter.h"
#include "moMediaIDs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Orvelle::Kiv::ComponentCatalogue;
using Orvelle::Kiv::ComponentKind;

moMediaRecord Audio(int bits, int channels, int rate) {
    moMediaRecord r(static_cast<int>(kMoAudio));
    r.SetInt32(kMoBitsPerSample, bits);
    r.SetInt32(kMoChannels, channels);
    r.SetInt32(kMoSampleRate, rate);
    return r;
}

std::unique_ptr<moAudioConverter> Made(const moMediaRecord& in, const moMediaRecord& out, int expected = 0) {
    ComponentCatalogue::Register(ComponentKind::AudioConverter, Orvelle::Kiv::FourCharCode("afc "),
                                 "Audio Format Converter");
    ComponentCatalogue::Register(ComponentKind::AudioConverter, Orvelle::Kiv::FourCharCode("asrc"),
                                 "Audio Sample Rate Converter");
    std::unique_ptr<moAudioConverter> c(moAudioConverter::Factory());
    EXPECT_EQ(c->Init(in, out), expected);
    return c;
}

TEST(moAudioConverterTest, RateOnlyResamplesSixteenBitStereo) {
    auto c = Made(Audio(16, 2, 48000), Audio(16, 2, 44100));
    std::vector<int16_t> output;
    std::vector<int16_t> block(2 * 1024), out(2 * 4096, 7);
    int t = 0;
    for (int b = 0; b < 47; ++b) {
        for (int i = 0; i < 1024; ++i, ++t)
            block[2 * i] = block[2 * i + 1] =
                int16_t(std::lrint(10000 * std::sin(2 * M_PI * 1000.0 * t / 48000)));
        int frames = 0, bytes = 0;
        ASSERT_EQ(c->Convert(reinterpret_cast<unsigned char*>(block.data()),
                             reinterpret_cast<unsigned char*>(out.data()), 4096, 4096, int(out.size() * 2),
                             frames, bytes),
                  0);
        EXPECT_EQ(bytes, frames * 4);
        output.insert(output.end(), out.begin(), out.begin() + 2 * frames);
    }
    // 47 blocks of 48 kHz with 128 frames held back, at 44.1 kHz.
    EXPECT_NEAR(double(output.size()) / 2, (47 * 1024 - 128) * 44100.0 / 48000, 2);
    // Zero crossings of a 1 kHz tone: two per millisecond.
    int crossings = 0;
    for (size_t i = 2 * 4410; i + 2 < output.size(); i += 2)
        crossings += (output[i] < 0) != (output[i + 2] < 0);
    const double seconds = (double(output.size()) / 2 - 4410) / 44100;
    EXPECT_NEAR(crossings / seconds, 2000, 10);
}

TEST(moAudioConverterTest, DepthOnlyConvertsFloatToSixteenBit) {
    auto c = Made(Audio(32, 1, 48000), Audio(16, 1, 48000));
    const float in[] = {0.5f, -1.0f, 1.0f, 0.0f};
    int16_t out[4];
    int frames = 0, bytes = 0;
    ASSERT_EQ(c->Convert(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out),
                         16, 16, 8, frames, bytes),
              0);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), (std::vector<int16_t>{16384, -32768, 32767, 0}));
}

TEST(moAudioConverterTest, StereoToMonoFoldsTheIntegerMean) {
    auto c = Made(Audio(16, 2, 48000), Audio(16, 1, 48000));
    const int16_t in[] = {1000, -3, -1, -2};
    int16_t out[2];
    int frames = 0, bytes = 0;
    ASSERT_EQ(c->Convert(reinterpret_cast<const unsigned char*>(in), reinterpret_cast<unsigned char*>(out), 8,
                         8, 4, frames, bytes),
              0);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(out[0], 498);
    EXPECT_EQ(out[1], -1);
    // Float to 16-bit and stereo to mono together.
    auto d = Made(Audio(32, 2, 48000), Audio(16, 1, 48000));
    const float f[] = {0.5f, 0.25f};
    ASSERT_EQ(d->Convert(reinterpret_cast<const unsigned char*>(f), reinterpret_cast<unsigned char*>(out), 8,
                         8, 4, frames, bytes),
              0);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(out[0], (16384 + 8192) / 2);
}

TEST(moAudioConverterTest, RefusedPairsAndFailuresZeroTheOutput) {
    Made(Audio(16, 2, 48000), Audio(32, 1, 48000), -1);
    Made(Audio(24, 2, 48000), Audio(16, 2, 48000), -1);
    Made(Audio(16, 6, 48000), Audio(16, 2, 48000), -1);
    EXPECT_TRUE(moAudioConverter::NeedsConversion(Audio(16, 2, 48000), Audio(16, 2, 44100)));
    EXPECT_FALSE(moAudioConverter::NeedsConversion(Audio(16, 2, 48000), Audio(16, 2, 48000)));

    auto c = Made(Audio(16, 1, 48000), Audio(32, 1, 48000));
    const int16_t in[] = {1, 2, 3, 4};
    unsigned char out[8];
    std::memset(out, 0xAB, sizeof out);
    int frames = -1, bytes = -1;
    // Four floats do not fit in eight bytes.
    EXPECT_EQ(c->Convert(reinterpret_cast<const unsigned char*>(in), out, 8, 8, 8, frames, bytes), -1);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(8, 0));
    EXPECT_EQ(bytes, 0);
    // Nothing to convert at all.
    auto same = Made(Audio(16, 1, 48000), Audio(16, 1, 48000));
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(same->Convert(reinterpret_cast<const unsigned char*>(in), out, 8, 8, 8, frames, bytes), -1);
    EXPECT_EQ(out[0], 0);
}

} // namespace
