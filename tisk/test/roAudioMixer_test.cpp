// The audio mixer: kernels against hand-computed samples, the vector kernels against a
// scalar model of their formulas, volumes, mute, transitions, gain ramps and peak levels.
#include "moMediaIDs.h"
#include "roAudioMixer.h"
#include "roAudioSettings.h"
#include "roBuffer.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "roSSE2AudioMixer.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

template <class Base> class Clocked : public Base {
public:
    long long now = 1'000'000'000;

protected:
    long long mixer_now() override { return now; }
};
using PlainMixer = Clocked<roAudioMixer>;
using VectorMixer = Clocked<roSSE2AudioMixer>;

// An audio buffer of frames; its memory may hold more frames than it says it has.
void MakeAudio(roBuffer& b, int bits, int channels, int frames, int memoryFrames = 0) {
    b.SetInt32(kMoType, static_cast<int>(kMoAudio));
    b.SetInt32(kMoBitsPerSample, bits);
    b.SetInt32(kMoChannels, channels);
    b.SetInt32(kMoSampleRate, 44100);
    b.SetSampleCount(frames);
    const int bytes = std::max(frames, memoryFrames) * channels * bits / 8;
    ASSERT_TRUE(b.allocate_system_memory(bytes));
    std::memset(b.Lock(), 0, static_cast<size_t>(bytes));
}

template <class T> T* Samples(roBuffer& b) {
    return reinterpret_cast<T*>(b.Lock());
}

TEST(TiskAudioMixerKernels, PlainKernelsAddRampClipAndPeak) {
    roAudioMixer mixer;
    {
        // Gains 0.5 then 0.75; the left sum passes 32767 untouched, the right clips at -32767.
        const short in[] = {1000, -2000, 30000, -30000};
        short out[] = {100, 100, 10000, -32000};
        float l = -1, r = -1;
        mixer.Mix16Stereoto16Stereo(in, out, 2, 0.5f, 1.0f, &l, &r);
        EXPECT_EQ(std::vector<short>(out, out + 4), (std::vector<short>{600, -900, 32500, -32767}));
        EXPECT_FLOAT_EQ(l, 22500.0f);
        EXPECT_FLOAT_EQ(r, 0.0f) << "peaks start at 0";
    }
    {
        // Full scale twice clips at 32767 and never wraps; halves truncate toward zero.
        const short in[] = {32767, 32767, 3, -3};
        short out[] = {32767, 32000, 0, 0};
        mixer.Mix16Stereoto16Stereo(in, out, 1, 1.0f, 1.0f, nullptr, nullptr);
        mixer.Mix16Stereoto16Stereo(in + 2, out + 2, 1, 0.5f, 0.5f, nullptr, nullptr);
        EXPECT_EQ(std::vector<short>(out, out + 4), (std::vector<short>{32767, 32767, 1, -1}));
    }
    {
        const short in[] = {1000, -3000};
        short out[4] = {};
        float peak = -1;
        mixer.Mix16Monoto16Stereo(in, out, 2, 1.0f, 1.0f, &peak);
        EXPECT_EQ(std::vector<short>(out, out + 4), (std::vector<short>{1000, 1000, -3000, -3000}));
        EXPECT_FLOAT_EQ(peak, 1000.0f);
    }
    {
        const short in[] = {32767, -16384};
        float out[] = {0.5f, 0.0f};
        float l = -1, r = -1;
        mixer.MixInt16StereotoFloatStereo(in, out, 1, 1.0f, 1.0f, &l, &r);
        EXPECT_FLOAT_EQ(out[0], 1.5f);
        EXPECT_FLOAT_EQ(out[1], -16384.0f / 32767.0f);
        EXPECT_FLOAT_EQ(l, 1.0f);
        EXPECT_FLOAT_EQ(r, 0.0f);
        const short mono[] = {-32767, 16384};
        float both[4] = {};
        mixer.MixInt16MonotoFloatStereo(mono, both, 2, 1.0f, 0.0f, nullptr); // gains 1, 0.5
        EXPECT_FLOAT_EQ(both[1], -1.0f);
        EXPECT_FLOAT_EQ(both[2], 0.5f * 16384.0f / 32767.0f);
    }
    {
        const float in[] = {0.5f, -0.8f};
        float out[] = {0.0f, 0.1f};
        float l = -1, r = -1;
        mixer.MixFloatStereotoFloatStereo(in, out, 1, 0.5f, 0.5f, &l, &r);
        EXPECT_FLOAT_EQ(out[0], 0.25f);
        EXPECT_FLOAT_EQ(out[1], -0.3f);
        EXPECT_FLOAT_EQ(l, 0.25f);
        EXPECT_FLOAT_EQ(r, 0.4f) << "float peaks are absolute";
        const float mono[] = {-0.5f};
        float both[2] = {};
        float peak = -1;
        mixer.MixFloatMonotoFloatStereo(mono, both, 1, 2.0f, 2.0f, &peak);
        EXPECT_FLOAT_EQ(both[0], -1.0f);
        EXPECT_FLOAT_EQ(both[1], -1.0f);
        EXPECT_FLOAT_EQ(peak, 0.0f);
    }
}

TEST(TiskAudioMixerKernels, ConversionAndBlockPeaks) {
    roAudioMixer mixer;
    const float in[] = {1.0f, -1.0f, 0.5f, 2.0f, -2.0f, 0.99999f, -0.5f, 0.0f};
    short out[8] = {};
    mixer.ConvertFloatStereoToInt16Stereo(in, out, 4);
    EXPECT_EQ(std::vector<short>(out, out + 8),
              (std::vector<short>{32767, -32767, 16383, 32767, -32768, 32766, -16383, 0}));
    short untouched[2] = {7, 7};
    mixer.ConvertFloatStereoToInt16Stereo(nullptr, untouched, 1);
    mixer.ConvertFloatStereoToInt16Stereo(in, untouched, 0);
    EXPECT_EQ(untouched[0], 7);

    const short s16[] = {-100, 200, 16384, -5};
    float l = -1, r = -1;
    mixer.CalculateAudioPeak(s16, 2, 16, &l, &r);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(r, 200.0f / 32768.0f);
    const float s32[] = {-0.5f, -0.2f, -0.1f, 0.3f};
    mixer.CalculateAudioPeak(s32, 2, 32, &l, &r);
    EXPECT_FLOAT_EQ(l, 0.0f);
    EXPECT_FLOAT_EQ(r, 0.3f);
    l = r = 9.0f;
    mixer.CalculateAudioPeak(s32, 2, 24, &l, &r);
    EXPECT_EQ(l, 9.0f) << "other depths leave the levels alone";
}

// Scalar model of the vector kernels' formulas.
short saturate16(long v) {
    return static_cast<short>(std::clamp<long>(v, -32768, 32767));
}

void Model16(const short* in, short* out, int frames, float g0, float g1, float* pl, float* pr) {
    const int groups = frames / 4;
    const float step = groups ? (g1 - g0) / groups : 0.0f;
    float g = g0, peak[2] = {0, 0};
    for (int k = 0; k < groups; ++k, g += step)
        for (int i = 8 * k; i < 8 * k + 8; ++i) {
            const float v = in[i] * g;
            peak[i & 1] = std::max(peak[i & 1], v);
            const float c = std::clamp(v, -32768.0f, 32767.0f);
            out[i] = saturate16(out[i] + static_cast<long>(std::nearbyint(c)));
        }
    for (int i = 8 * groups; i < 2 * frames; ++i) {
        const float v = out[i] + in[i] * g1;
        out[i] = v > 32767 ? 32767 : v < -32767 ? -32767 : static_cast<short>(v);
    }
    *pl = std::trunc(std::min(peak[0], 32767.0f));
    *pr = std::trunc(std::min(peak[1], 32767.0f));
}

void ModelToFloat(const short* in, float* out, int frames, float g0, float g1, float* pl, float* pr) {
    const int groups = frames / 4;
    const float step = groups ? (g1 - g0) / groups : 0.0f;
    float g = g0, peak[2] = {0, 0};
    for (int k = 0; k < groups; ++k, g += step)
        for (int i = 8 * k; i < 8 * k + 8; ++i) {
            const float v = in[i] / 32767.0f * g;
            peak[i & 1] = std::max(peak[i & 1], v);
            out[i] += v;
        }
    for (int i = 8 * groups; i < 2 * frames; ++i)
        out[i] += in[i] / 32767.0f * g1;
    *pl = peak[0];
    *pr = peak[1];
}

TEST(TiskAudioMixerKernels, VectorKernelsFollowTheirScalarModel) {
    VectorMixer mixer;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
    constexpr int kGuard = 16;
    const struct {
        int frames;
        float g0, g1;
    } cases[] = {{0, 1.0f, 1.0f}, {1, 0.3f, 0.9f},    {3, 1.0f, 0.0f},    {4, 0.25f, 0.5f},
                 {5, 2.0f, 1.0f}, {1470, 0.0f, 1.0f}, {1471, 1.5f, 0.2f}, {64, 100000.0f, 100000.0f}};
    for (const auto& c : cases) {
        const size_t n = static_cast<size_t>(2 * c.frames);
        std::vector<short> in(n + kGuard), out(n + kGuard), expected;
        for (auto& s : in)
            s = static_cast<short>(sample(random));
        for (auto& s : out)
            s = static_cast<short>(sample(random));
        expected = out;
        float l, r, el, er;
        mixer.Mix16Stereoto16Stereo(in.data(), out.data(), c.frames, c.g0, c.g1, &l, &r);
        Model16(in.data(), expected.data(), c.frames, c.g0, c.g1, &el, &er);
        EXPECT_EQ(out, expected) << c.frames << " frames, 16-bit out (guards included)";
        EXPECT_FLOAT_EQ(l, el) << c.frames;
        EXPECT_FLOAT_EQ(r, er) << c.frames;

        std::vector<float> fout(n + kGuard), fexpected;
        for (auto& s : fout)
            s = unit(random);
        fexpected = fout;
        mixer.MixInt16StereotoFloatStereo(in.data(), fout.data(), c.frames, c.g0, c.g1, &l, &r);
        ModelToFloat(in.data(), fexpected.data(), c.frames, c.g0, c.g1, &el, &er);
        for (size_t i = 0; i < fout.size(); ++i)
            ASSERT_NEAR(fout[i], fexpected[i], 1e-5f * std::max(1.0f, std::fabs(c.g0) + std::fabs(c.g1)))
                << c.frames << " frames, sample " << i;
        EXPECT_NEAR(l, el, 1e-5f * std::max(1.0f, c.g0 + c.g1));
        EXPECT_NEAR(r, er, 1e-5f * std::max(1.0f, c.g0 + c.g1));

        std::vector<float> fin(n);
        for (auto& s : fin)
            s = unit(random);
        if (c.frames > 2) fin[1] = 1e6f, fin[2] = -1e6f; // far out of range: still the right sign
        std::vector<short> conv(n + kGuard, 0x5A5A), convExpected(n + kGuard, 0x5A5A);
        mixer.ConvertFloatStereoToInt16Stereo(fin.data(), conv.data(), c.frames);
        const size_t vectorPart = static_cast<size_t>(8 * (c.frames / 4));
        for (size_t i = 0; i < n; ++i) {
            const float v = fin[i] * 32767.0f;
            convExpected[i] = i < vectorPart
                                  ? saturate16(static_cast<long>(std::nearbyint(std::clamp(v, -4e4f, 4e4f))))
                                  : (v >= 32767    ? 32767
                                     : v <= -32768 ? -32768
                                                   : static_cast<short>(v));
        }
        EXPECT_EQ(conv, convExpected) << c.frames << " frames, conversion";
    }
}

TEST(TiskAudioMixerKernels, VectorBlockPeaksLookAtWholeGroups) {
    VectorMixer mixer;
    std::vector<float> f(2 * 6, 0.1f);
    f[2] = 0.7f;  // left, frame 1
    f[7] = 0.4f;  // right, frame 3
    f[10] = 0.9f; // left, frame 5: past the last whole group of 4
    float l, r;
    mixer.Calculate32StereoAudioPeak(f.data(), 6, &l, &r);
    EXPECT_FLOAT_EQ(l, 0.7f);
    EXPECT_FLOAT_EQ(r, 0.4f);
    std::vector<short> s(2 * 10, -5);
    s[13] = 16384; // right, frame 6
    s[18] = 30000; // left, frame 9: past the group of 8
    mixer.Calculate16StereoAudioPeak(s.data(), 10, &l, &r);
    EXPECT_FLOAT_EQ(l, 0.0f);
    EXPECT_FLOAT_EQ(r, 0.5f);
}

// A layer record for an input of the mixer.
struct Layer {
    zRecord record;
    Layer(float volume = 1.0f, bool mute = false) { Set(volume, mute); }
    void Set(float volume, bool mute) {
        record.SetFloat(kRoVolume, volume);
        record.SetBool(kRoMute, mute);
    }
};

ro_render_plug Plug(roBuffer& buffer, int source, Layer* layer, int transition = 0, int side = 0) {
    ro_render_plug p;
    p.buffer = &buffer;
    p.sourceID = source;
    p.record = layer ? &layer->record : nullptr;
    p.transitionEventID = transition;
    p.transitionSide = side;
    return p;
}

// Float stereo blocks of 4 frames: sources of constant 0.5, the output cleared per pass.
struct Pass {
    PlainMixer mixer;
    roBuffer output;
    ro_render_settings settings;
    Pass() { MakeAudio(output, 32, 2, 4); }
    // The left output samples of one pass.
    std::vector<float> Run(std::vector<ro_render_plug> inputs, float progress = 0.0f) {
        std::memset(output.Lock(), 0, 32);
        settings.progress = progress;
        ro_render_plug out;
        out.buffer = &output;
        EXPECT_EQ(mixer.Render(inputs.data(), static_cast<int>(inputs.size()), &out, 1, settings), 0);
        const float* s = Samples<float>(output);
        EXPECT_EQ(s[0], s[1]);
        return {s[0], s[2], s[4], s[6]};
    }
};

void Source(roBuffer& b, float value = 0.5f) {
    MakeAudio(b, 32, 2, 4);
    float* s = Samples<float>(b);
    for (int i = 0; i < 8; ++i)
        s[i] = value;
}

void ExpectBlock(const std::vector<float>& got, std::vector<float> gains, const char* what) {
    ASSERT_EQ(got.size(), gains.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], 0.5f * gains[i], 1e-6f) << what << ", frame " << i;
}

TEST(TiskAudioMixer, VolumeChangesRampOverOneBlock) {
    Pass pass;
    roBuffer in;
    Source(in);
    Layer layer(0.5f);
    ExpectBlock(pass.Run({Plug(in, 3, &layer)}), {0.5f, 0.5f, 0.5f, 0.5f}, "first block: no ramp");
    layer.Set(1.0f, false);
    ExpectBlock(pass.Run({Plug(in, 3, &layer)}), {0.5f, 0.625f, 0.75f, 0.875f}, "ramp up");
    ExpectBlock(pass.Run({Plug(in, 3, &layer)}), {1, 1, 1, 1}, "flat at the new volume");
    layer.Set(1.0f, true);
    ExpectBlock(pass.Run({Plug(in, 3, &layer)}), {1.0f, 0.75f, 0.5f, 0.25f}, "mute ramps down");
    ExpectBlock(pass.Run({Plug(in, 3, &layer)}), {0, 0, 0, 0}, "then silence");
    ExpectBlock(pass.Run({Plug(in, 4, nullptr)}), {0, 0, 0, 0}, "no layer record: volume 0");
    // The loudest of several plain layers of one source, mixed once.
    Layer quiet(0.3f), loud(0.6f);
    ExpectBlock(pass.Run({Plug(in, 5, &quiet), Plug(in, 5, &loud)}), {0.6f, 0.6f, 0.6f, 0.6f}, "one source");
    // Master gain scales every source.
    pass.mixer.SetLinearGain(0.5);
    ExpectBlock(pass.Run({Plug(in, 6, &loud)}), {0.3f, 0.3f, 0.3f, 0.3f}, "master gain");
}

TEST(TiskAudioMixer, TransitionsCrossFadeBetweenSides) {
    Pass pass;
    roBuffer in;
    Source(in);
    Layer outgoing(1.0f), incoming(0.0f);
    auto both = [&] {
        return std::vector<ro_render_plug>{Plug(in, 3, &outgoing, 9, 0), Plug(in, 3, &incoming, 9, 1)};
    };
    ExpectBlock(pass.Run(both(), 0.0f), {1, 1, 1, 1}, "starts on the outgoing side");
    ExpectBlock(pass.Run(both(), 0.25f), {1.0f, 0.9375f, 0.875f, 0.8125f}, "1 - progress, ramped");
    ExpectBlock(pass.Run(both(), 0.5f), {0.75f, 0.6875f, 0.625f, 0.5625f}, "and onward");

    // A source only on the incoming side rises from 0 toward its incoming volume.
    Layer rising(0.8f);
    ExpectBlock(pass.Run({Plug(in, 4, &rising, 9, 1)}, 0.1f), {0, 0, 0, 0}, "starts at 0");
    ExpectBlock(pass.Run({Plug(in, 4, &rising, 9, 1)}, 0.5f), {0.0f, 0.1f, 0.2f, 0.3f},
                "rises with progress");

    // A plain layer no louder than a side does not end the transition...
    Layer plain(0.9f);
    ExpectBlock(
        pass.Run({Plug(in, 3, &plain), Plug(in, 3, &outgoing, 9, 0), Plug(in, 3, &incoming, 9, 1)}, 0.5f),
        {0.5f, 0.5f, 0.5f, 0.5f}, "the transition goes on");
    // ...one louder than both sides wins; the transition state is dropped.
    plain.Set(1.2f, false);
    ExpectBlock(
        pass.Run({Plug(in, 3, &plain), Plug(in, 3, &outgoing, 9, 0), Plug(in, 3, &incoming, 9, 1)}, 0.5f),
        {0.5f, 0.675f, 0.85f, 1.025f}, "plain wins, ramped from the last gain");
    ExpectBlock(pass.Run(both(), 0.5f), {1.2f, 1.15f, 1.1f, 1.05f},
                "a new transition state starts at the outgoing volume");
}

TEST(TiskAudioMixer, MuteGainAndFormats) {
    Pass pass;
    roBuffer in;
    Source(in);
    Layer layer;
    pass.mixer.ToggleMute(true);
    float* out = Samples<float>(pass.output);
    for (int i = 0; i < 8; ++i)
        out[i] = 0.125f;
    ro_render_plug plug = Plug(in, 3, &layer), target;
    target.buffer = &pass.output;
    EXPECT_EQ(pass.mixer.Render(&plug, 1, &target, 1, pass.settings), 0);
    EXPECT_EQ(out[5], 0.125f) << "muted: the output is left alone";
    pass.mixer.ToggleMute(false);

    pass.mixer.SetLinearGain(0.0);
    EXPECT_GT(pass.mixer.MasterGain(), 0.0f);
    EXPECT_LT(pass.mixer.MasterGain(), 1e-38f);
    for (float v : pass.Run({Plug(in, 7, &layer)}))
        EXPECT_LT(std::fabs(v), 1e-30f);

    // 16-bit stereo into 16-bit output: peaks in full-scale units; float input into a
    // 16-bit output is not mixed; an input longer than the output mixes the output's frames.
    PlainMixer mixer;
    roBuffer in16, out16, longIn;
    MakeAudio(in16, 16, 2, 4);
    MakeAudio(out16, 16, 2, 4, 8);
    MakeAudio(longIn, 16, 2, 8);
    short* s = Samples<short>(in16);
    for (int i = 0; i < 8; ++i)
        s[i] = static_cast<short>(i % 2 ? 8192 : 16384);
    short* l = Samples<short>(longIn);
    for (int i = 0; i < 16; ++i)
        l[i] = 1000;
    ro_render_plug o;
    o.buffer = &out16;
    std::vector<ro_render_plug> inputs = {Plug(in16, 1, &layer), Plug(in, 2, &layer),
                                          Plug(longIn, 3, &layer)};
    EXPECT_EQ(mixer.Render(inputs.data(), 3, &o, 1, pass.settings), 0);
    const short* r = Samples<short>(out16);
    EXPECT_EQ(std::vector<short>(r, r + 8),
              (std::vector<short>{17384, 9192, 17384, 9192, 17384, 9192, 17384, 9192}));
    EXPECT_EQ(std::vector<short>(r + 8, r + 16), std::vector<short>(8, 0)) << "past the output's frames";
    float pl, pr;
    ASSERT_EQ(mixer.GetPeakValueFor(1, &pl, &pr), 0);
    EXPECT_FLOAT_EQ(pl, 0.5f);
    EXPECT_FLOAT_EQ(pr, 0.25f);
    ASSERT_EQ(mixer.GetPeakValueFor(2, &pl, &pr), 0);
    EXPECT_FLOAT_EQ(pl, 0.0f) << "nothing mixed";
}

TEST(TiskAudioMixer, PeakLevelsAreShortLivedAndSlotsReusedOldestFirst) {
    Pass pass;
    roBuffer in;
    Source(in, -0.25f);
    float* s = Samples<float>(in);
    s[3] = 0.75f;
    Layer layer;
    pass.Run({Plug(in, 3, &layer)});
    const long long mixedAt = pass.mixer.now;
    const struct {
        int source;
        long long later;
        int result;
        float left, right;
    } cases[] = {
        {0, 0, roAudioMixer::kErrNoSource, -FLT_MAX, -FLT_MAX},
        {4, 0, roAudioMixer::kErrNoSlot, -FLT_MAX, -FLT_MAX},
        {3, 0, 0, 0.25f, 0.75f},
        {3, 99'999, 0, 0.25f, 0.75f},
        {3, 150'000, 0, -FLT_MAX, -FLT_MAX},
    };
    for (const auto& c : cases) {
        pass.mixer.now = mixedAt + c.later;
        float l = 1, r = 1;
        EXPECT_EQ(pass.mixer.GetPeakValueFor(c.source, &l, &r), c.result) << c.source << " +" << c.later;
        EXPECT_EQ(l, c.left) << c.source << " +" << c.later;
        EXPECT_EQ(r, c.right) << c.source << " +" << c.later;
    }
    // 128 more sources, each mixed later: the first slot (source 3) is the oldest and goes.
    for (int source = 100; source < 100 + roAudioMixer::kPeakSlots; ++source) {
        ++pass.mixer.now;
        pass.Run({Plug(in, source, &layer)});
    }
    float l, r;
    EXPECT_EQ(pass.mixer.GetPeakValueFor(3, &l, &r), roAudioMixer::kErrNoSlot);
    EXPECT_EQ(pass.mixer.GetPeakValueFor(100, &l, &r), 0);
    EXPECT_EQ(pass.mixer.GetPeakValueFor(227, &l, &r), 0);
    EXPECT_FLOAT_EQ(r, 0.75f);
}

TEST(TiskAudioMixer, VolumeInterface) {
    roAudioMixer* mixer = new roAudioMixer;
    EXPECT_EQ(mixer->ClassID(), static_cast<int>(z4CC("Rami")));
    EXPECT_TRUE(mixer->CanMixDuringRender());
    void* found = nullptr;
    ASSERT_EQ(mixer->QueryInterface("roXIVolume", &found), 0);
    roXIVolume* volume = static_cast<roXIVolume*>(static_cast<xIUnknown*>(found));
    volume->ToggleMute(true);
    EXPECT_TRUE(mixer->IsMuted());
    volume->SetLinearGain(0.25);
    EXPECT_FLOAT_EQ(mixer->MasterGain(), 0.25f);
    EXPECT_NE(mixer->QueryInterface("roXINothing", &found), 0);
    EXPECT_EQ(volume->Release(), 1);
    EXPECT_EQ(mixer->Release(), 0);
}

TEST(TiskAudioSettings, VolumeAndMuteStoreOnlyWhatDiffersFromTheDefaults) {
    roAudioSettings none;
    EXPECT_FLOAT_EQ(none.Volume(), 1.0f);
    EXPECT_FALSE(none.MuteOn());
    none.SetVolume(0.2f);
    none.SetMute(true);
    EXPECT_FLOAT_EQ(none.Volume(), 1.0f) << "no record: nothing to change";

    zRecord layer;
    roAudioSettings settings(&layer, nullptr);
    settings.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(layer.AsFloat(kRoVolume, 9.0f), 0.5f);
    EXPECT_FLOAT_EQ(settings.Volume(), 0.5f);
    settings.SetVolume(1.0f);
    EXPECT_FALSE(layer.ExistsID(kRoVolume));
    settings.SetMute(true);
    EXPECT_TRUE(settings.MuteOn());
    settings.SetMute(false);
    EXPECT_FALSE(layer.ExistsID(kRoMute));
    EXPECT_FALSE(settings.MuteOn());
}

} // namespace
