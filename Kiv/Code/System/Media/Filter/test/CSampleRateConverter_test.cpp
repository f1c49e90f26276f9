#include "AudioTestSupport.h"
#include "ComponentCatalogue.h"
#include "Media/Filter/AudioConverters/CSampleRateConverter.h"
#include "Media/PropertyKeys.h"
#include "ipp/pkCpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <soxr.h>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

constexpr unsigned Float = FourCharCode("23lf");
constexpr unsigned Int16 = FourCharCode("sowt");

RObject<CSampleRateConverter> Make(unsigned format, int channels, int from, int to) {
    RObject<CSampleRateConverter> c(new CSampleRateConverter());
    EXPECT_EQ(c->SetInputProperties(Properties(format, channels, from).ObjectPointer()), 0);
    EXPECT_EQ(c->SetProperty(CodeBookProperty::AudioConverter::SampleRate, int32_t(to)), 0);
    EXPECT_EQ(c->SetOutputFormat(format), 0);
    EXPECT_EQ(c->Begin(), 0);
    return c;
}

// Everything the converter puts out for the whole input, written in blocks, then drained.
template <typename T>
std::vector<T> Resample(CSampleRateConverter* c, const std::vector<T>& input, int channels, int block,
                        int* samples = nullptr) {
    std::vector<T> output;
    int count = 0;
    auto read = [&] {
        ReadReady(c, [&](CAudioSample* out) {
            const std::vector<T> values = Values<T>(Bytes(out));
            EXPECT_EQ(values.size(), size_t(out->GetDuration()) * channels);
            output.insert(output.end(), values.begin(), values.end());
            ++count;
        });
    };
    const int frames = int(input.size()) / channels;
    for (int first = 0; first < frames; first += block) {
        const int n = std::min(block, frames - first);
        std::vector<T> part(input.begin() + size_t(first) * channels,
                            input.begin() + size_t(first + n) * channels);
        EXPECT_EQ(c->WriteSample(Sample(Raw(part), n).ObjectPointer()), 0);
        read();
    }
    EXPECT_EQ(c->WriteSample(nullptr), 0);
    read();
    if (samples != nullptr) *samples = count;
    return output;
}

std::vector<float> Sines(int frames, int channels, double rate,
                         std::initializer_list<std::pair<double, double>> parts) {
    std::vector<float> signal(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = 0;
            for (auto [frequency, amplitude] : parts)
                v += amplitude * std::sin(2 * M_PI * frequency * i / rate + c);
            signal[size_t(i) * channels + c] = float(v);
        }
    return signal;
}

std::vector<double> Channel(const std::vector<float>& interleaved, int channels, int channel, size_t from,
                            size_t to) {
    std::vector<double> out;
    for (size_t i = from; i < to && i * channels + channel < interleaved.size(); ++i)
        out.push_back(interleaved[i * channels + channel]);
    return out;
}

TEST(SampleRateConverter, SinesKeepFrequencyAndComeOutAtTheNormalisedLevel) {
    struct Case {
        int from, to;
        double frequency;
    };
    for (Case k : {Case{44100, 48000, 1000}, Case{44100, 48000, 15000}, Case{44100, 48000, 20000},
                   Case{48000, 44100, 997}, Case{48000, 44100, 20000}, Case{48000, 8000, 3000},
                   Case{8000, 48000, 3500}, Case{44100, 44101, 5000}}) {
        SCOPED_TRACE(std::to_string(k.from) + " -> " + std::to_string(k.to) + " at " +
                     std::to_string(k.frequency));
        RObject<CSampleRateConverter> c = Make(Float, 2, k.from, k.to);
        const std::vector<float> input = Sines(k.from, 2, k.from, {{k.frequency, 0.5}});
        const std::vector<float> output = Resample(c.ObjectPointer(), input, 2, 4096);
        // The whole stream comes out, give or take a frame.
        EXPECT_NEAR(double(output.size()) / 2, double(k.to), 2.0);
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<double> steady =
                Channel(output, 2, channel, size_t(k.to / 10), size_t(k.to * 9 / 10));
            EXPECT_NEAR(DominantFrequency(steady, k.to), k.frequency, 0.5);
            // The resampler's normalisation factor is 0.98.
            EXPECT_NEAR(AmplitudeAt(steady, k.to, k.frequency), 0.5 * 0.98, 0.5 * 0.98 * 0.003);
        }
    }
}

TEST(SampleRateConverter, AliasesStayBelowMinus80Decibels) {
    // Tones above the output's Nyquist frequency would fold back into the band.
    struct Case {
        int from, to;
        double frequency, alias;
    };
    for (Case k : {Case{48000, 44100, 23500, 20600}, Case{48000, 8000, 5000, 3000},
                   Case{44100, 32000, 19000, 13000}}) {
        SCOPED_TRACE(k.frequency);
        RObject<CSampleRateConverter> c = Make(Float, 1, k.from, k.to);
        const std::vector<float> output =
            Resample(c.ObjectPointer(), Sines(k.from, 1, k.from, {{k.frequency, 0.9}}), 1, 10000);
        const std::vector<double> steady = Channel(output, 1, 0, size_t(k.to / 10), size_t(k.to * 9 / 10));
        EXPECT_LT(20 * std::log10(AmplitudeAt(steady, k.to, k.alias) / 0.9), -80.0);
        EXPECT_LT(20 * std::log10(Rms(steady) / 0.9), -70.0);
    }
}

TEST(SampleRateConverter, FirstOutputFrameLinesUpWithTheFirstInputFrame) {
    for (auto [from, to] : {std::pair{44100, 48000}, std::pair{48000, 44100}, std::pair{48000, 96000}}) {
        SCOPED_TRACE(to);
        // An impulse at input frame 1000 peaks at output frame 1000 * to / from.
        std::vector<float> input(size_t(from) / 4, 0.0f);
        input[1000] = 1.0f;
        RObject<CSampleRateConverter> c = Make(Float, 1, from, to);
        const std::vector<float> output = Resample(c.ObjectPointer(), input, 1, 700);
        const size_t peak = size_t(std::max_element(output.begin(), output.end()) - output.begin());
        EXPECT_NEAR(double(peak), 1000.0 * to / from, 1.0);
        // Held back and then drained: the whole quarter second comes out.
        EXPECT_NEAR(double(output.size()), double(input.size()) * to / from, 1.0);
    }
}

TEST(SampleRateConverter, MatchesSoxrAndLibswresampleOnTheSameInput) {
    const int from = 44100, to = 48000, frames = 44100;
    const std::vector<float> input = Sines(frames, 1, from, {{440, 0.3}, {3000, 0.2}, {12000, 0.1}});
    RObject<CSampleRateConverter> c = Make(Float, 1, from, to);
    std::vector<float> mine = Resample(c.ObjectPointer(), input, 1, 1024);
    for (float& v : mine)
        v /= 0.98f;

    std::vector<float> sox(size_t(to) + 16);
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    ASSERT_EQ(soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, sox.data(), sox.size(), &done,
                           &io, &quality, nullptr),
              nullptr);
    sox.resize(done);

    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    ASSERT_EQ(
        swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, to, &mono, AV_SAMPLE_FMT_FLT, from, 0, nullptr),
        0);
    ASSERT_EQ(swr_init(swr), 0);
    std::vector<float> ff(size_t(to) + 1024);
    uint8_t* out[] = {reinterpret_cast<uint8_t*>(ff.data())};
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(input.data())};
    int got = swr_convert(swr, out, int(ff.size()), in, frames);
    ASSERT_GE(got, 0);
    uint8_t* rest[] = {reinterpret_cast<uint8_t*>(ff.data() + got)};
    const int tail = swr_convert(swr, rest, int(ff.size()) - got, nullptr, 0);
    swr_free(&swr);
    ff.resize(size_t(got + std::max(tail, 0)));

    // Away from the ends, where each treats the edges its own way.
    auto snr = [&](const std::vector<float>& other) {
        double signal = 0, noise = 0;
        for (size_t i = 2000; i < size_t(to) - 2000 && i < other.size() && i < mine.size(); ++i) {
            signal += double(other[i]) * other[i];
            noise += (double(other[i]) - mine[i]) * (double(other[i]) - mine[i]);
        }
        return 10 * std::log10(signal / noise);
    };
    EXPECT_GT(snr(sox), 80.0);
    EXPECT_GT(snr(ff), 60.0);
}

TEST(SampleRateConverter, SixteenBitAgreesWithFloatWithinOneStep) {
    const std::vector<float> floats = Sines(20000, 2, 48000, {{1234, 0.7}});
    std::vector<int16_t> ints(floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        ints[i] = int16_t(std::lrint(floats[i] * 32767));
    RObject<CSampleRateConverter> a = Make(Int16, 2, 48000, 44100);
    RObject<CSampleRateConverter> b = Make(Float, 2, 48000, 44100);
    std::vector<float> reference(ints.size());
    for (size_t i = 0; i < ints.size(); ++i)
        reference[i] = float(ints[i]);
    const std::vector<int16_t> x = Resample(a.ObjectPointer(), ints, 2, 3000);
    const std::vector<float> y = Resample(b.ObjectPointer(), reference, 2, 3000);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_LE(std::abs(x[i] - y[i]), 1.0f) << i;
}

TEST(SampleRateConverter, EveryInstructionSetLevelGivesTheSameBits) {
    const std::vector<float> floats = Sines(30000, 2, 44100, {{440, 0.4}, {9000, 0.3}});
    std::vector<int16_t> ints(floats.size());
    for (size_t i = 0; i < floats.size(); ++i)
        ints[i] = int16_t(std::lrint(floats[i] * 32767));
    const pkLevel detected = pkDetectedLevel();
    std::vector<std::vector<float>> f;
    std::vector<std::vector<int16_t>> s;
    for (pkLevel level : {pkLevelBaseline, detected}) {
        pkSetLevel(level);
        // 44101 Hz needs the interpolated table as well.
        for (int to : {48000, 44101}) {
            RObject<CSampleRateConverter> a = Make(Float, 2, 44100, to);
            RObject<CSampleRateConverter> b = Make(Int16, 2, 44100, to);
            f.push_back(Resample(a.ObjectPointer(), floats, 2, 4000));
            s.push_back(Resample(b.ObjectPointer(), ints, 2, 4000));
        }
    }
    pkSetLevel(detected);
    EXPECT_EQ(f[0], f[2]);
    EXPECT_EQ(f[1], f[3]);
    EXPECT_EQ(s[0], s[2]);
    EXPECT_EQ(s[1], s[3]);
}

// Channels resampled together give each channel's bits alone, for pairs and
// an odd one out, at every instruction-set level and on both filter tables.
TEST(SampleRateConverter, ChannelsTogetherGiveTheBitsOfEachAlone) {
    const int channels = 5;
    const std::vector<float> all = Sines(20000, channels, 44100, {{440, 0.4}, {9000, 0.3}});
    const pkLevel detected = pkDetectedLevel();
    for (pkLevel level : {pkLevelBaseline, detected})
        for (int to : {48000, 44101}) {
            pkSetLevel(level);
            RObject<CSampleRateConverter> together = Make(Float, channels, 44100, to);
            const std::vector<float> mixed = Resample(together.ObjectPointer(), all, channels, 3000);
            for (int c = 0; c < channels; ++c) {
                std::vector<float> one(all.size() / channels);
                for (size_t i = 0; i < one.size(); ++i)
                    one[i] = all[i * channels + size_t(c)];
                RObject<CSampleRateConverter> alone = Make(Float, 1, 44100, to);
                const std::vector<float> expected = Resample(alone.ObjectPointer(), one, 1, 3000);
                ASSERT_EQ(mixed.size(), expected.size() * channels) << to;
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(mixed[i * channels + size_t(c)], expected[i])
                        << "level " << level << " rate " << to << " channel " << c << " frame " << i;
            }
        }
    pkSetLevel(detected);
}

TEST(SampleRateConverter, ChunksTrimsFlushAndPassThrough) {
    {
        // 2.5 seconds in one sample: three chunks, three samples.
        RObject<CSampleRateConverter> c = Make(Int16, 1, 8000, 16000);
        int samples = 0;
        const std::vector<int16_t> out =
            Resample(c.ObjectPointer(), std::vector<int16_t>(20000, 100), 1, 20000, &samples);
        EXPECT_EQ(samples, 4); // and the drained tail
        EXPECT_EQ(c->GetInputFramesConsumed(), 20000);
        EXPECT_NEAR(double(out.size()), 40000.0, 2.0);
    }
    {
        // Trims that leave nothing produce nothing; a front trim drops leading frames.
        RObject<CSampleRateConverter> c = Make(Int16, 1, 8000, 16000);
        RObject<CAudioSample> all = Sample(Raw(std::vector<int16_t>(1000, 5)), 1000);
        all->SetCompositionTrim(1000, 0);
        EXPECT_EQ(c->WriteSample(all.ObjectPointer()), 0);
        EXPECT_EQ(c->GetInputFramesConsumed(), 0);
        all->SetTrim(0);
        all->SetCompositionTrim(300, 0);
        EXPECT_EQ(c->WriteSample(all.ObjectPointer()), 0);
        EXPECT_EQ(c->GetInputFramesConsumed(), 700);
    }
    {
        // Equal rates: the very sample goes through, trim and all.
        RObject<CSampleRateConverter> c = Make(Int16, 1, 48000, 48000);
        RObject<CAudioSample> in = Sample(Raw(std::vector<int16_t>(10, 1)), 10);
        in->SetTrim(3);
        EXPECT_EQ(c->WriteSample(in.ObjectPointer()), 0);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->ReadSample(out), 0);
        EXPECT_EQ(out, in.ObjectPointer());
        EXPECT_EQ(out->GetTrim(), 3);
        ReleaseReference(out);
    }
    {
        // After a flush the next write starts from silence, like a new converter.
        const std::vector<float> input = Sines(5000, 1, 44100, {{700, 0.5}});
        RObject<CSampleRateConverter> used = Make(Float, 1, 44100, 48000);
        Resample(used.ObjectPointer(), Sines(3000, 1, 44100, {{5000, 0.5}}), 1, 3000);
        used->Flush();
        RObject<CSampleRateConverter> fresh = Make(Float, 1, 44100, 48000);
        EXPECT_EQ(Resample(used.ObjectPointer(), input, 1, 5000),
                  Resample(fresh.ObjectPointer(), input, 1, 5000));
    }
}

TEST(SampleRateConverter, FormatsRatesAndRegistration) {
    RObject<CSampleRateConverter> c(new CSampleRateConverter());
    EXPECT_EQ(c->Evaluate(Properties(FourCharCode("twos"), 1, 8000).ObjectPointer()), 0);
    ASSERT_EQ(c->SetInputProperties(Properties(Int16, 1, 8000).ObjectPointer()), 0);
    EXPECT_LT(c->SetOutputFormat(Float), 0);
    // Without "sample_rate" the input rate stays.
    ASSERT_EQ(c->SetOutputFormat(Int16), 0);
    EXPECT_EQ(c->GetOutputProperties()->GetSampleRate(), 8000);
    // Rates the buffers cannot be made for are refused at Begin.
    RObject<CSampleRateConverter> d(new CSampleRateConverter());
    ASSERT_EQ(d->SetInputProperties(Properties(Int16, 1, 8000).ObjectPointer()), 0);
    d->SetProperty(CodeBookProperty::AudioConverter::SampleRate, int32_t(-5));
    ASSERT_EQ(d->SetOutputFormat(Int16), 0);
    EXPECT_EQ(d->Begin(), RESULT_FORMAT_ERROR);
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::AudioConverter, FourCharCode("asrc"),
                                             "Audio Sample Rate Converter"));
}

} // namespace
