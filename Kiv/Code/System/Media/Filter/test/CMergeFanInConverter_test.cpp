#include "AudioTestSupport.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/Filter/AudioConverters/CMergeFanInConverter.h"
#include "Media/PropertyKeys.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

constexpr unsigned Float = FourCharCode("23lf");
constexpr unsigned Int32 = FourCharCode("23ni");

struct MixEntry {
    int32_t source, destination;
    float gain;
    int32_t phase;
};
struct RouteEntry {
    int32_t source, destination;
};

template <typename T> void SetArray(CConverterTrack* track, const char* key, const std::vector<T>& entries) {
    const std::vector<uint8_t> bytes = Raw(entries);
    ASSERT_GE(track->SetProperty(key, int(bytes.size()), bytes.data()), 0);
}

// A merge converter of tracks with these channel counts; configure runs on each track before Begin.
struct Merge {
    RObject<CMergeFanInConverter> converter{new CMergeFanInConverter()};
    std::vector<RObject<CConverterTrack>> tracks;

    Merge(std::vector<int> channels, int outputChannels, unsigned format = Float, unsigned output = Float,
          std::function<void(int, CConverterTrack*)> configure = nullptr) {
        for (size_t i = 0; i < channels.size(); ++i) {
            CConverterTrack* track = nullptr;
            EXPECT_EQ(converter->AddTrack(track, Properties(format, channels[i], 48000).ObjectPointer()), 0);
            tracks.emplace_back(track);
            if (configure) configure(int(i), track);
        }
        converter->SetProperty(CodeBookProperty::AudioConverter::Channels, int32_t(outputChannels));
        EXPECT_EQ(converter->SetInputProperties(Properties(format, channels[0], 48000).ObjectPointer()), 0);
        EXPECT_EQ(converter->SetOutputFormat(output), 0);
        EXPECT_EQ(converter->Begin(), 0);
    }

    // Feeds one sample of interleaved floats to track t; answers the merged output.
    template <typename T> std::vector<T> Feed(int t, const std::vector<T>& values, int* frames = nullptr) {
        const int channels = tracks[size_t(t)]->GetInputProperties()->GetChannels();
        CAudioSample* out = nullptr;
        int unused = 0, status = -1;
        EXPECT_EQ(converter->Convert(Sample(Raw(values), int(values.size()) / channels).ObjectPointer(), t,
                                     out, unused, status),
                  0);
        EXPECT_EQ(status, 0);
        if (frames != nullptr) *frames = out != nullptr ? out->GetDuration() : 0;
        std::vector<T> result = Values<T>(Bytes(out));
        ReleaseReference(out);
        return result;
    }
};

TEST(MergeFanInConverter, IdentityMixesSumTheSameChannelOfEveryTrack) {
    Merge m({2, 2}, 2);
    EXPECT_TRUE(m.Feed<float>(0, {1, 2, 3, 4}).empty());
    EXPECT_EQ(m.Feed<float>(1, {10, 20, 30, 40}), (std::vector<float>{11, 22, 33, 44}));
}

TEST(MergeFanInConverter, MixEntriesGainsAndPhases) {
    Merge half({2}, 2, Float, Float, [](int, CConverterTrack* t) {
        SetArray<MixEntry>(t, CodeBookProperty::MergeMixArray, {{1, 2, 0.5f, 0}});
    });
    EXPECT_EQ(half.Feed<float>(0, {8, 100, -4, 100}), (std::vector<float>{0, 4, 0, -2}));

    Merge phases({2}, 3, Float, Float, [](int, CConverterTrack* t) {
        SetArray<MixEntry>(t, CodeBookProperty::MergeMixArray,
                           {{1, 1, 1.0f, -180}, {1, 2, 1.0f, 180}, {2, 3, 0.0f, 0}, {2, 3, 2.0f, 0}});
    });
    // -180 inverts, 180 is plain gain, gain 0 adds nothing.
    EXPECT_EQ(phases.Feed<float>(0, {3, 5}), (std::vector<float>{-3, 3, 10}));
}

TEST(MergeFanInConverter, PhaseShiftDelaysEveryPlainContributionByFourteenFrames) {
    Merge m({2}, 2, Float, Float, [](int, CConverterTrack* t) {
        SetArray<MixEntry>(t, CodeBookProperty::MergeMixArray, {{1, 1, 1.0f, 90}, {1, 2, 1.0f, 0}});
    });
    ASSERT_TRUE(m.converter->UsesPhaseFilter());
    const int n = 4800;
    std::vector<float> input(size_t(n) * 2);
    for (int i = 0; i < n; ++i)
        input[2 * size_t(i)] = float(std::sin(2 * M_PI * 6000.0 * i / 48000 + 0.3));
    // Two pieces: the carries join them seamlessly.
    std::vector<float> first(input.begin(), input.begin() + 2 * 1000),
        second(input.begin() + 2 * 1000, input.end());
    std::vector<float> out = m.Feed<float>(0, first);
    const std::vector<float> rest = m.Feed<float>(0, second);
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_EQ(out.size(), input.size());
    for (int i = 0; i < n; ++i) {
        // The plain mix: silence for 14 frames, then the input 14 frames late.
        ASSERT_EQ(out[2 * size_t(i) + 1], i < 14 ? 0.0f : input[2 * size_t(i - 14)]) << i;
    }
    // The filtered channel: a quarter period away from the input (13 frames late), at the
    // same level in the middle of the band (the short filter rolls off towards the ends).
    double energy = 0, inputEnergy = 0, correlation = 0;
    for (int i = 500; i < n; ++i) {
        const double y = out[2 * size_t(i)], x = input[2 * size_t(i - 13)];
        energy += y * y;
        inputEnergy += x * x;
        correlation += y * x;
    }
    EXPECT_NEAR(energy / inputEnergy, 1.0, 0.05);
    EXPECT_LT(std::abs(correlation) / inputEnergy, 0.01);
}

TEST(MergeFanInConverter, UnevenTracksMixWhatBothHaveAndKeepTheRest) {
    Merge m({1, 1}, 1);
    EXPECT_TRUE(m.Feed<float>(0, std::vector<float>(1000, 1.0f)).empty());
    int frames = 0;
    const std::vector<float> out = m.Feed<float>(1, std::vector<float>(600, 2.0f), &frames);
    EXPECT_EQ(frames, 600);
    EXPECT_EQ(out, std::vector<float>(600, 3.0f));
    CMergeTrack* first = dynamic_cast<CMergeTrack*>(m.tracks[0].ObjectPointer());
    EXPECT_EQ(first->GetQueue()->GetDuration() - first->GetReadOffset(), 400);
    EXPECT_EQ(m.Feed<float>(1, std::vector<float>(400, 1.0f)), std::vector<float>(400, 2.0f));
    // A seek empties the queues and the partly read sample with them.
    m.Feed<float>(0, std::vector<float>(50, 1.0f));
    EXPECT_EQ(m.converter->ClearQueues(), 0);
    EXPECT_EQ(first->GetQueue()->GetDuration(), 0);
    EXPECT_EQ(first->GetReadOffset(), 0);
}

TEST(MergeFanInConverter, IntegerOutputRoutesAndPassThrough) {
    {
        // Float mixes into 32-bit integers saturate; routes copy the words untouched.
        Merge m({2}, 2, Float, Int32, [](int, CConverterTrack* t) {
            SetArray<RouteEntry>(t, CodeBookProperty::MergeRouteArray, {{2, 2}});
            SetArray<MixEntry>(t, CodeBookProperty::MergeMixArray, {{1, 1, 1.0f, 0}});
        });
        const float odd = std::bit_cast<float>(0x7FC01234u);
        const std::vector<uint32_t> out = Values<uint32_t>(Raw(m.Feed<float>(0, {1.0f, odd, -0.5f, 0.25f})));
        EXPECT_EQ(out, (std::vector<uint32_t>{0x7FFFFFFFu, 0x7FC01234u, 0xC0000000u,
                                              std::bit_cast<uint32_t>(0.25f)}));
    }
    {
        // Integer tracks mix at full scale.
        Merge m({1, 1}, 1, Int32, Int32);
        m.Feed<int32_t>(0, {1 << 29, -(1 << 30)});
        EXPECT_EQ(m.Feed<int32_t>(1, {1 << 29, -(1 << 30)}), (std::vector<int32_t>{1 << 30, INT32_MIN}));
    }
    {
        // One unconfigured track that already matches the output passes through.
        Merge m({2}, 2);
        RObject<CAudioSample> in = Sample(Raw(std::vector<float>{1, 2}), 1);
        CAudioSample* out = nullptr;
        int unused = 0, status = 0;
        ASSERT_EQ(m.converter->Convert(in.ObjectPointer(), 0, out, unused, status), 0);
        EXPECT_EQ(out, in.ObjectPointer());
        ReleaseReference(out);
    }
}

TEST(MergeFanInConverter, OutputPropertiesTakeChannelsAndTheLongestTrack) {
    RObject<CMergeFanInConverter> c(new CMergeFanInConverter());
    CConverterTrack* a = nullptr;
    CConverterTrack* b = nullptr;
    RObject<CAudioProperties> slow = Properties(Float, 2, 44100);
    ASSERT_EQ(c->AddTrack(a, slow.ObjectPointer()), 0);
    ASSERT_EQ(c->AddTrack(b, Properties(Float, 1, 48000).ObjectPointer()), 0);
    a->SetProperty(MediaProperty::Duration, int64_t(44100 * 3));
    b->SetProperty(MediaProperty::Duration, int64_t(48000));
    c->SetProperty(CodeBookProperty::AudioConverter::Channels, int32_t(6));
    ASSERT_EQ(c->SetInputProperties(Properties(Float, 2, 48000).ObjectPointer()), 0);
    ASSERT_EQ(c->SetOutputFormat(Float), 0);
    EXPECT_EQ(c->GetOutputProperties()->GetChannels(), 6);
    EXPECT_EQ(c->GetOutputProperties()->GetDuration(), 48000 * 3);
    EXPECT_EQ(c->GetTrackCount(), 2);
    a->Release();
    b->Release();
    for (int i = 2; i < 32; ++i) {
        CConverterTrack* t = nullptr;
        ASSERT_EQ(c->AddTrack(t, slow.ObjectPointer()), 0);
        t->Release();
    }
    CConverterTrack* extra = nullptr;
    EXPECT_EQ(c->AddTrack(extra, slow.ObjectPointer()), RESULT_ARRAY_FULL);
}

} // namespace
