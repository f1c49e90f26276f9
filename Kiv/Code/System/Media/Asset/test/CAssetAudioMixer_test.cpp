// The mixer sums 16-bit and float blocks itself where the fan-in converter
// would: the same mix of the same values in the other byte order still goes
// through the converter, so the two outputs must agree to the bit.
#include "AssetAudioTestReader.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using AssetTest::MadeUpAudioReader;
using AssetTest::PcmLayout;

bool BigEndian(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("fl32");
}

bool Floating(uint32_t format) {
    return format == FourCharCode("23lf") || format == FourCharCode("fl32");
}

// Frames of a fixed pattern in any of the four formats: the same values
// whatever the byte order, loud enough to clip when summed, with negative
// zeros and a NaN among the floats.
class PatternReader : public MadeUpAudioReader {
public:
    PatternReader(uint32_t format, int seed, int channels, int64_t frames)
        : MadeUpAudioReader(FourCharCode("patt"), PcmLayout(format, channels), frames), format(format),
          seed(seed), channels(channels) {}

protected:
    void Fill(unsigned char* to, int64_t time, int n) override {
        const int width = Floating(format) ? 4 : 2;
        for (int i = 0; i < n; i++)
            for (int c = 0; c < channels; c++, to += width) {
                const int64_t at = time + i;
                const int16_t v = static_cast<int16_t>((at * 7919 + c * 104729 + seed * 15485863) % 65536);
                if (Floating(format)) {
                    float f = static_cast<float>(v) / 32768.0f;
                    if (at % 97 == 3) f = -0.0f;
                    if (at == 700 && c == 0) f = std::numeric_limits<float>::quiet_NaN();
                    memcpy(to, &f, 4);
                } else {
                    memcpy(to, &v, 2);
                }
                if (BigEndian(format))
                    for (int k = 0; k < width / 2; k++)
                        std::swap(to[k], to[width - 1 - k]);
            }
    }

private:
    uint32_t format;
    int seed;
    int channels;
};

using Route = AssetTest::AudioRoute;

// Every byte a composition of a stereo and a mono reader of the given
// format gives, through four output channels (the last unmapped until the
// mappings change after the first block).
std::vector<unsigned char> Mixed(uint32_t sourceFormat, uint32_t outputFormat,
                                 const std::vector<Route>& routes, float master, int64_t monoFrames) {
    RObject<CAudioProperties> out(PcmLayout(outputFormat, 4));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<PatternReader> a(new PatternReader(sourceFormat, 1, 2, 2501));
    RObject<PatternReader> b(new PatternReader(sourceFormat, 2, 1, monoFrames));
    EXPECT_EQ(composition->AddAudioReader(a), 0);
    EXPECT_EQ(composition->AddAudioReader(b), 0);
    for (const Route& r : routes)
        EXPECT_EQ(composition->SetMapping(r.source, r.input, r.output, r.gain, r.phase), 0);
    EXPECT_EQ(composition->SetOutputGain(1, 0.5f), 0);
    EXPECT_EQ(composition->SetMasterGain(master), 0);
    EXPECT_EQ(composition->Begin(), 0);
    EXPECT_TRUE(composition->GetMixer()->NeedsMixing());
    std::vector<unsigned char> bytes;
    for (;;) {
        CAudioSample* block = nullptr;
        const int result = composition->ReadSample(block);
        RObject<CAudioSample> held(block);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        EXPECT_EQ(result, 0);
        if (result != 0 || block == nullptr) break;
        const int length = block->GetDuration() * out->GetBytesPerFrame();
        {
            // Unlocked before the composition is called: it locks blocks under its own lock.
            RObject<CLockedDataReference> locked(block->GetLockedDataReference());
            EXPECT_GE(locked->GetLength(), length);
            bytes.insert(bytes.end(), locked->GetData(), locked->GetData() + length);
        }
        if (bytes.size() == static_cast<size_t>(length)) {
            // Mappings changed between blocks apply from the next one.
            EXPECT_EQ(composition->SetMapping(0, 0, 0, 0.25f, 0), 0);
            EXPECT_EQ(composition->SetMapping(1, 0, 3, 0.5f, 0), 0);
            EXPECT_EQ(composition->SetOutputGain(2, 2.0f), 0);
        }
    }
    EXPECT_EQ(composition->End(), 0);
    return bytes;
}

TEST(AssetAudioMixerSums, SameBitsAsTheFanInConverter) {
    const std::vector<Route> routes = {
        {0, 0, 0, 0.7f, 0}, {1, 0, 0, 0.3f, 0}, {0, 1, 1, 1.5f, -180}, {1, 0, 1, 1.25f, 0},
        {0, 1, 2, 0.0f, 0}, {1, 0, 2, 0.9f, 0}, {0, 0, 2, 0.33f, 0},
    };
    struct Pair {
        uint32_t direct;
        uint32_t converted;
    };
    for (const Pair pair :
         {Pair{FourCharCode("sowt"), FourCharCode("twos")}, Pair{FourCharCode("23lf"), FourCharCode("fl32")}})
        for (uint32_t output : {FourCharCode("23lf"), FourCharCode("sowt"), FourCharCode("twos")})
            // Readers ending together on an odd last block, or one padded with silence.
            for (int64_t monoFrames : {2501, 1337}) {
                const float master = monoFrames == 2501 ? 1.0f : 0.8f;
                const std::string what = "sources " + std::to_string(pair.direct) + " output " +
                                         std::to_string(output) + " mono frames " +
                                         std::to_string(monoFrames);
                const std::vector<unsigned char> direct =
                    Mixed(pair.direct, output, routes, master, monoFrames);
                const std::vector<unsigned char> converted =
                    Mixed(pair.converted, output, routes, master, monoFrames);
                const size_t frameBytes = 4 * (output == FourCharCode("23lf") ? 4 : 2);
                ASSERT_EQ(direct.size(), (monoFrames == 2501 ? 2501 : 3072) * frameBytes) << what;
                ASSERT_EQ(direct.size(), converted.size()) << what;
                for (size_t i = 0; i < direct.size(); i++)
                    ASSERT_EQ(direct[i], converted[i]) << what << " byte " << i;
            }
}

// Every byte a composition of two stereo readers of the given format gives
// through a stereo output, read in the given frame counts in turn (a count of
// 0 reads a block with ReadSample) until the end: 5,000 frames, the last
// cycle a short block of one reader and three frames of the other.
std::vector<unsigned char> MixedStereo(uint32_t sourceFormat, uint32_t outputFormat,
                                       const std::vector<Route>& routes, float master,
                                       const std::vector<int>& reads) {
    RObject<CAudioProperties> out(PcmLayout(outputFormat, 2));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<PatternReader> a(new PatternReader(sourceFormat, 3, 2, 5000));
    RObject<PatternReader> b(new PatternReader(sourceFormat, 4, 2, 4099));
    EXPECT_EQ(composition->AddAudioReader(a), 0);
    EXPECT_EQ(composition->AddAudioReader(b), 0);
    for (const Route& r : routes)
        EXPECT_EQ(composition->SetMapping(r.source, r.input, r.output, r.gain, r.phase), 0);
    EXPECT_EQ(composition->SetMasterGain(master), 0);
    EXPECT_EQ(composition->Begin(), 0);
    EXPECT_TRUE(composition->GetMixer()->NeedsMixing());
    const int frameBytes = out->GetBytesPerFrame();
    std::vector<unsigned char> bytes;
    for (size_t k = 0; k < 10000; k++) {
        const int count = reads[k % reads.size()];
        if (count == 0) {
            CAudioSample* block = nullptr;
            const int result = composition->ReadSample(block);
            RObject<CAudioSample> held(block);
            if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
            EXPECT_EQ(result, 0);
            if (result != 0 || block == nullptr) break;
            RObject<CLockedDataReference> locked(block->GetLockedDataReference());
            const int length = block->GetDuration() * frameBytes;
            EXPECT_GE(locked->GetLength(), length);
            bytes.insert(bytes.end(), locked->GetData(), locked->GetData() + length);
            continue;
        }
        // Room for a frame more than asked for, which must stay untouched.
        std::vector<unsigned char> buffer(static_cast<size_t>(count + 1) * frameBytes, 0xA5);
        int got = -1;
        const int result =
            composition->ReadSamples(buffer.data(), static_cast<int>(buffer.size()), count, &got);
        if (result == RESULT_BEYOND_END_OF_SAMPLES) break;
        EXPECT_EQ(result, 0);
        if (result != 0) break;
        EXPECT_EQ(buffer.back(), 0xA5);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got) * frameBytes);
    }
    EXPECT_EQ(composition->End(), 0);
    return bytes;
}

// Stereo from stereo sources, which the mixer sums two channels at a time and
// may write straight into the caller's bytes: whole cycles, cycles split
// across reads and reads of a few frames give the same bytes as the same mix
// of big-endian sources through the converter.
TEST(AssetAudioMixerSums, StereoFromStereoSameBitsAsTheFanInConverter) {
    const std::vector<Route> even = {
        {0, 0, 0, 0.7f, 0}, {1, 0, 0, 0.3f, 0}, {0, 1, 1, 0.7f, 0}, {1, 1, 1, 0.3f, 0}};
    // Crossed, loud enough to clip, and a channel fed three times.
    const std::vector<Route> loud = {{0, 1, 0, 1.5f, 0},
                                     {1, 0, 0, 1.25f, 0},
                                     {0, 0, 1, -0.9f, 0},
                                     {1, 1, 1, 0.6f, 0},
                                     {1, 0, 1, 0.45f, 0}};
    const std::vector<std::vector<int>> readings = {{4096}, {1024}, {3000, 1}, {0}, {2048, 0, 700, 5000}};
    for (const std::vector<Route>* routes : {&even, &loud})
        for (uint32_t output : {FourCharCode("sowt"), FourCharCode("23lf")})
            for (float master : {1.0f, 0.8f})
                for (const std::vector<int>& reads : readings) {
                    std::string what = std::string(routes == &even ? "even" : "loud") + " output " +
                                       std::to_string(output) + " master " + std::to_string(master) +
                                       " reads";
                    for (int r : reads)
                        what += " " + std::to_string(r);
                    SCOPED_TRACE(what);
                    const std::vector<unsigned char> direct =
                        MixedStereo(FourCharCode("sowt"), output, *routes, master, reads);
                    const std::vector<unsigned char> converted =
                        MixedStereo(FourCharCode("twos"), output, *routes, master, {1024});
                    ASSERT_EQ(direct.size(), 5000u * (output == FourCharCode("23lf") ? 8 : 4)) << what;
                    ASSERT_EQ(direct.size(), converted.size()) << what;
                    for (size_t i = 0; i < direct.size(); i++)
                        ASSERT_EQ(direct[i], converted[i]) << what << " byte " << i;
                }
}

} // namespace
