// Several readers mixed into one stream: the mixer's output against a scalar
// mix of the same inputs, the cycles that keep readers in step and pad the
// ones that end early, frame reads, and the refusals of the set-up.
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
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using AssetTest::MadeUpAudioReader;
using AssetTest::PcmLayout;

constexpr uint32_t Int16 = FourCharCode("sowt");
constexpr uint32_t Float = FourCharCode("23lf");

// A reader of known 16-bit frames: value of channel c at frame i is Value(seed, i, c).
int16_t Value(int seed, int64_t i, int c) {
    return static_cast<int16_t>(((i * 7919 + c * 104729 + seed * 15485863) % 60001) - 30000);
}

class ToneReader : public MadeUpAudioReader {
public:
    ToneReader(int seed, int channels, int64_t frames, int rate = 48000)
        : MadeUpAudioReader(FourCharCode("tone"), PcmLayout(Int16, channels, rate), frames), seed(seed),
          indexed(frames) {}

    int Begin() override {
        begun++;
        return 0;
    }
    bool GetIndexerCompleted() override { return indexed >= frames; }
    int64_t GetDuration() override { return indexed; }
    int Seek(int64_t t, int mode) override {
        seeks++;
        return MadeUpAudioReader::Seek(t, mode);
    }

    int seed;
    int64_t indexed;
    int begun = 0;
    int seeks = 0;

protected:
    void Fill(unsigned char* to, int64_t time, int n) override {
        const int channels = properties->GetChannels();
        auto* values = reinterpret_cast<int16_t*>(to);
        for (int i = 0; i < n; i++)
            for (int c = 0; c < channels; c++)
                values[i * channels + c] = Value(seed, time + i, c);
    }
};

template <typename T> std::vector<T> ValuesOf(CAudioSample* block) {
    RObject<CLockedDataReference> locked(block->GetLockedDataReference());
    std::vector<T> values(static_cast<size_t>(locked->GetLength()) / sizeof(T));
    if (!values.empty()) memcpy(values.data(), locked->GetData(), values.size() * sizeof(T));
    return values;
}

using Mapping = AssetTest::AudioRoute;

} // namespace

// Two sources of 2 and 1 channels into three output channels, against a
// scalar mix: sum over mappings of gain x output gain x master gain x input.
TEST(AssetAudioMixing, OutputEqualsAScalarMix) {
    struct Case {
        const char* name;
        std::vector<Mapping> mappings;
        std::vector<float> outputGains;
        float master;
        uint32_t format;
    };
    const Case cases[] = {
        {"crossed with gains",
         {{0, 0, 1, 0.5f, 0}, {0, 1, 0, 0.25f, 0}, {1, 0, 2, 1.0f, 0}},
         {1, 1, 1},
         1.0f,
         Float},
        {"summed and inverted",
         {{0, 0, 0, 0.7f, 0}, {1, 0, 0, 0.3f, 0}, {0, 1, 1, 1.0f, -180}, {1, 0, 2, 0.8717798f, 0}},
         {0.5f, 2.0f, 1.0f},
         0.5f,
         Float},
        {"to 16 bits",
         {{0, 0, 0, 0.5f, 0}, {1, 0, 0, 0.5f, 0}, {0, 1, 1, 1.0f, 0}, {1, 0, 2, 1.5f, 0}},
         {1, 1, 1},
         1.0f,
         Int16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAudioProperties> out(PcmLayout(c.format, 3));
        RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
        RObject<ToneReader> a(new ToneReader(1, 2, 5000));
        RObject<ToneReader> b(new ToneReader(2, 1, 5000));
        ASSERT_EQ(composition->AddAudioReader(a), 0);
        ASSERT_EQ(composition->AddAudioReader(b), 0);
        for (const Mapping& m : c.mappings)
            ASSERT_EQ(composition->SetMapping(m.source, m.input, m.output, m.gain, m.phase), 0);
        for (int ch = 0; ch < 3; ch++)
            ASSERT_EQ(composition->SetOutputGain(ch, c.outputGains[ch]), 0);
        ASSERT_EQ(composition->SetMasterGain(c.master), 0);
        ASSERT_EQ(composition->Begin(), 0);
        EXPECT_TRUE(composition->GetMixer()->NeedsMixing());
        int64_t frame = 0;
        for (int cycle = 0; cycle < 3; cycle++) {
            CAudioSample* block = nullptr;
            ASSERT_EQ(composition->ReadSample(block), 0);
            RObject<CAudioSample> held(block);
            ASSERT_EQ(block->GetDuration(), 1024);
            EXPECT_EQ(block->GetTime(), frame);
            std::vector<double> expected(1024 * 3, 0.0);
            for (int i = 0; i < 1024; i++)
                for (const Mapping& m : c.mappings) {
                    const double x = Value(m.source == 0 ? 1 : 2, frame + i, m.input) / 32768.0;
                    const double sign = m.phase == -180 ? -1.0 : 1.0;
                    expected[i * 3 + m.output] += sign * m.gain * c.outputGains[m.output] * c.master * x;
                }
            if (c.format == Float) {
                const std::vector<float> got = ValuesOf<float>(block);
                ASSERT_EQ(got.size(), expected.size());
                for (size_t k = 0; k < got.size(); k++)
                    ASSERT_NEAR(got[k], expected[k], 1e-5) << k;
            } else {
                const std::vector<int16_t> got = ValuesOf<int16_t>(block);
                ASSERT_EQ(got.size(), expected.size());
                for (size_t k = 0; k < got.size(); k++) {
                    const double scaled = std::clamp(expected[k] * 32768.0, -32768.0, 32767.0);
                    ASSERT_NEAR(got[k], scaled, 1.0) << k;
                }
            }
            frame += 1024;
        }
        EXPECT_EQ(composition->End(), 0);
    }
}

// One source mapped straight through at unity: its blocks come out untouched.
TEST(AssetAudioMixing, AStraightSourcePassesThrough) {
    RObject<CAudioProperties> out(PcmLayout(Int16, 2));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<ToneReader> a(new ToneReader(3, 2, 4000));
    ASSERT_EQ(composition->AddAudioReader(a), 0);
    ASSERT_EQ(composition->SetMapping(0, 0, 0, 1.0f, 0), 0);
    ASSERT_EQ(composition->SetMapping(0, 1, 1, 1.0f, 0), 0);
    ASSERT_EQ(composition->Begin(), 0);
    EXPECT_FALSE(composition->GetMixer()->NeedsMixing());
    CAudioSample* block = nullptr;
    ASSERT_EQ(composition->ReadSample(block), 0);
    RObject<CAudioSample> held(block);
    const std::vector<int16_t> got = ValuesOf<int16_t>(block);
    ASSERT_EQ(got.size(), 2048u);
    for (int i = 0; i < 1024; i++) {
        ASSERT_EQ(got[2 * i], Value(3, i, 0));
        ASSERT_EQ(got[2 * i + 1], Value(3, i, 1));
    }
    // Half the master gain: mixed from then on.
    ASSERT_EQ(composition->SetMasterGain(0.5f), 0);
    EXPECT_TRUE(composition->GetMixer()->NeedsMixing());
    EXPECT_FLOAT_EQ(composition->GetMasterGain(), 0.5f);
}

// Readers of 3,000 and 5,000 frames: five cycles of 1,024, the shorter
// padded with silence and then silent, then the end.
TEST(AssetAudioMixing, CyclesKeepReadersInStepAndPadTheShortOne) {
    RObject<CAudioProperties> out(PcmLayout(Float, 2));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<ToneReader> shorter(new ToneReader(4, 1, 3000));
    RObject<ToneReader> longer(new ToneReader(5, 1, 5000));
    ASSERT_EQ(composition->AddAudioReader(shorter), 0);
    ASSERT_EQ(composition->AddAudioReader(longer), 0);
    ASSERT_EQ(composition->SetMapping(0, 0, 0, 1.0f, 0), 0);
    ASSERT_EQ(composition->SetMapping(1, 0, 1, 1.0f, 0), 0);
    ASSERT_EQ(composition->Begin(), 0);
    EXPECT_EQ(composition->GetDuration(), 5000);
    int64_t total = 0;
    for (int cycle = 0; cycle < 5; cycle++) {
        CAudioSample* block = nullptr;
        ASSERT_EQ(composition->ReadSample(block), 0) << cycle;
        RObject<CAudioSample> held(block);
        ASSERT_EQ(block->GetDuration(), 1024);
        const std::vector<float> got = ValuesOf<float>(block);
        for (int i = 0; i < 1024; i++) {
            const int64_t f = total + i;
            ASSERT_FLOAT_EQ(got[2 * i], f < 3000 ? Value(4, f, 0) / 32768.0f : 0.0f) << f;
            ASSERT_FLOAT_EQ(got[2 * i + 1], f < 5000 ? Value(5, f, 0) / 32768.0f : 0.0f) << f;
        }
        total += block->GetDuration();
    }
    EXPECT_EQ(total, 5120);
    CAudioSample* block = nullptr;
    EXPECT_EQ(composition->ReadSample(block), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(composition->GetTime(), 5120);
}

TEST(AssetAudioMixing, FrameReadsIndexingAndTheEnd) {
    RObject<CAudioProperties> out(PcmLayout(Int16, 1));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<ToneReader> a(new ToneReader(6, 1, 3548));
    a->indexed = 2000;
    ASSERT_EQ(composition->AddAudioReader(a), 0);
    ASSERT_EQ(composition->SetMapping(0, 0, 0, 1.0f, 0), 0);
    ASSERT_EQ(composition->Begin(), 0);
    std::vector<int16_t> buffer(2048, 7);
    int got = -1;
    // Indexed up to 2,000 frames: a cycle would come too near the end of the index.
    EXPECT_EQ(composition->ReadSamples(reinterpret_cast<unsigned char*>(buffer.data()), 4096, 2048, &got),
              RESULT_BEYOND_INDEXER_PROGRESS);
    EXPECT_EQ(a->time, 0);
    a->indexed = a->frames;
    ASSERT_EQ(composition->ReadSamples(reinterpret_cast<unsigned char*>(buffer.data()), 4096, 2048, &got), 0);
    EXPECT_EQ(got, 2048);
    for (int i = 0; i < 2048; i++)
        ASSERT_EQ(buffer[i], Value(6, i, 0)) << i;
    // 1,500 frames left: delivered, the rest of the buffer silent, then the end.
    std::fill(buffer.begin(), buffer.end(), int16_t{7});
    ASSERT_EQ(composition->ReadSamples(reinterpret_cast<unsigned char*>(buffer.data()), 4096, 2048, &got), 0);
    EXPECT_EQ(got, 1500);
    for (int i = 0; i < 1500; i++)
        ASSERT_EQ(buffer[i], Value(6, 2048 + i, 0)) << i;
    for (int i = 1500; i < 2048; i++)
        ASSERT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(composition->ReadSamples(reinterpret_cast<unsigned char*>(buffer.data()), 4096, 2048, &got),
              RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(composition->GetTime(), 3548);

    // A seek to the current time touches no reader; elsewhere every reader follows.
    const int seeks = a->seeks;
    EXPECT_EQ(composition->Seek(3548, 0), 0);
    EXPECT_EQ(a->seeks, seeks);
    ASSERT_EQ(composition->Seek(100, 0), 0);
    EXPECT_EQ(a->time, 100);
    CAudioSample* block = nullptr;
    ASSERT_EQ(composition->ReadSamples(block, 10), 0);
    RObject<CAudioSample> held(block);
    EXPECT_EQ(block->GetTime(), 100);
    EXPECT_EQ(ValuesOf<int16_t>(block)[0], Value(6, 100, 0));
    EXPECT_EQ(composition->Seek(4000, 0), RESULT_BEYOND_END_OF_SAMPLES);
}

// Cycles mixed straight into the caller's bytes are undone like any others
// when indexing lags in the middle of a read: the next read delivers them
// again first, and the whole stream is the one read without a lag.
TEST(AssetAudioMixing, ReadsUndoneWhileIndexingLagsComeAgain) {
    const auto stream = [](int64_t indexed, std::vector<int>& results) {
        RObject<CAudioProperties> out(PcmLayout(Int16, 2));
        RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
        RObject<ToneReader> a(new ToneReader(7, 2, 9000));
        RObject<ToneReader> b(new ToneReader(8, 2, 9000));
        a->indexed = indexed;
        EXPECT_EQ(composition->AddAudioReader(a), 0);
        EXPECT_EQ(composition->AddAudioReader(b), 0);
        for (int c = 0; c < 2; c++) {
            EXPECT_EQ(composition->SetMapping(0, c, c, 0.6f, 0), 0);
            EXPECT_EQ(composition->SetMapping(1, 1 - c, c, 0.5f, 0), 0);
        }
        EXPECT_EQ(composition->Begin(), 0);
        std::vector<int16_t> all;
        std::vector<int16_t> buffer(2 * 4096);
        for (int read = 0; read < 4; read++) {
            int got = -1;
            const int result = composition->ReadSamples(reinterpret_cast<unsigned char*>(buffer.data()),
                                                        4 * 4096, 4096, &got);
            results.push_back(result);
            if (result == RESULT_BEYOND_INDEXER_PROGRESS) {
                EXPECT_EQ(got, 0);
                // Indexing catches up.
                a->indexed = a->frames;
                continue;
            }
            if (result != 0) break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * got);
        }
        return all;
    };
    std::vector<int> lagging;
    std::vector<int> steady;
    // Indexed to 5,000 frames: the first read's fourth cycle comes too near
    // the end of the index, after three went straight into the bytes.
    const std::vector<int16_t> got = stream(5000, lagging);
    const std::vector<int16_t> want = stream(9000, steady);
    EXPECT_EQ(lagging, (std::vector<int>{RESULT_BEYOND_INDEXER_PROGRESS, 0, 0, 0}));
    EXPECT_EQ(steady, (std::vector<int>{0, 0, 0, RESULT_BEYOND_END_OF_SAMPLES}));
    ASSERT_EQ(want.size(), 2u * 9000);
    EXPECT_EQ(got, want);
    // The mix itself: 0.6 of one reader's channel and 0.5 of the other's crossed one.
    for (int i = 0; i < 9000; i += 997)
        for (int c = 0; c < 2; c++) {
            const double x = 0.6 * Value(7, i, c) + 0.5 * Value(8, i, 1 - c);
            EXPECT_NEAR(got[2 * static_cast<size_t>(i) + c], std::clamp(x, -32768.0, 32767.0), 1.0) << i;
        }
}

TEST(AssetAudioMixing, SetUpRefusals) {
    RObject<CAudioProperties> out(PcmLayout(Int16, 2));
    RObject<CAssetAudioComposition> composition(new CAssetAudioComposition(out));
    RObject<ToneReader> a(new ToneReader(7, 2, 4000));
    ASSERT_EQ(composition->AddAudioReader(a), 0);
    ASSERT_EQ(composition->SetMapping(0, 0, 1, 1.0f, 0), 0);
    // A mapping names output channel 1: one channel is refused.
    EXPECT_EQ(composition->SetOutputChannelCount(1), RESULT_ERROR);
    EXPECT_EQ(out->GetChannels(), 2);
    EXPECT_EQ(composition->SetOutputGain(128, 1.0f), RESULT_UNEXPECTED);
    EXPECT_EQ(composition->SetOutputGain(2, 1.0f), RESULT_UNEXPECTED);
    float gain = -1;
    EXPECT_EQ(composition->GetOutputGain(1, gain), 0);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(composition->SetMapping(0, 0, 128, 1.0f, 0), RESULT_UNEXPECTED);
    // An input channel the source does not have.
    EXPECT_EQ(composition->SetMapping(0, 2, 0, 1.0f, 0), RESULT_UNEXPECTED);
    EXPECT_EQ(composition->RemoveMapping(0, 5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(composition->SetMapping(3, 0, 0, 1.0f, 0), 0);
    int input = -1, output = -1;
    float phase = 9;
    ASSERT_EQ(composition->GetMapping(0, 0, input, output, gain, phase), 0);
    EXPECT_EQ(input, 0);
    EXPECT_EQ(output, 1);
    ASSERT_EQ(composition->ClearAllMappings(), 0);
    EXPECT_EQ(composition->GetMappingCount(0), 0);
    ASSERT_EQ(composition->SetOutputChannelCount(1), 0);
    EXPECT_EQ(out->GetChannels(), 1);
    EXPECT_EQ(composition->SetFormat(Int16), RESULT_NOT_SUPPORTED);

    // A reader at another rate has no source: Begin tells.
    RObject<ToneReader> other(new ToneReader(8, 2, 4000, 44100));
    EXPECT_EQ(composition->AddAudioReader(other), 0);
    EXPECT_EQ(composition->Begin(), RESULT_UNEXPECTED);

    RObject<CAssetAudioComposition> empty(new CAssetAudioComposition(out));
    EXPECT_EQ(empty->Begin(), 0);
    CAudioSample* block = nullptr;
    EXPECT_EQ(empty->ReadSample(block), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_TRUE(empty->GetIndexerCompleted());

    struct Level {
        float linear;
        float decibel;
    };
    for (const Level& l :
         {Level{1.0f, 0.0f}, Level{0.5f, -6.0206f}, Level{10.0f, 20.0f}, Level{0.1f, -20.0f}}) {
        EXPECT_NEAR(CAssetAudioComposition::LinearToDecibel(l.linear), l.decibel, 1e-4);
        EXPECT_NEAR(CAssetAudioComposition::DecibelToLinear(l.decibel), l.linear, 1e-5);
    }
}
