// The format and sample-rate converters against libswresample on the same
// buffers: one second of audio per iteration.
#include "AudioBenchSupport.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "Media/Filter/AudioConverters/CSampleRateConverter.h"
#include "Media/PropertyKeys.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace Orvelle::Kiv;
using namespace audiobench;

std::vector<float> Signal(int frames, int channels) {
    std::vector<float> v(size_t(frames) * channels);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.8 * std::sin(0.001 * double(i)));
    return v;
}

AVChannelLayout Layout(int channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    return layout;
}

constexpr int kFrames = 48000;

// The format converter on one second of stereo input per iteration.
void ConvertFormat(benchmark::State& state, unsigned from, unsigned to, const void* in, size_t length) {
    RObject<CAudioConverter> c(new CAudioFormatConverter());
    c->SetInputProperties(Properties(from, 2, 48000).ObjectPointer());
    c->SetOutputFormat(to);
    c->Begin();
    RObject<CAudioSample> sample = Sample(in, length, kFrames);
    for (auto _ : state) {
        CAudioSample* out = nullptr;
        c->Convert(sample.ObjectPointer(), out);
        benchmark::DoNotOptimize(out);
        ReleaseReference(out);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// libswresample on the same buffer.
void ConvertSwr(benchmark::State& state, AVSampleFormat from, AVSampleFormat to, const void* in, void* out) {
    AVChannelLayout stereo = Layout(2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, to, 48000, &stereo, from, 48000, 0, nullptr);
    swr_init(swr);
    for (auto _ : state) {
        uint8_t* o[] = {static_cast<uint8_t*>(out)};
        const uint8_t* i[] = {static_cast<const uint8_t*>(in)};
        benchmark::DoNotOptimize(swr_convert(swr, o, kFrames, i, kFrames));
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Float to 16-bit, stereo, 48000 frames.
void BM_FormatFloatTo16_Kiv(benchmark::State& state) {
    const std::vector<float> in = Signal(kFrames, 2);
    ConvertFormat(state, FourCharCode("23lf"), FourCharCode("sowt"), in.data(), in.size() * 4);
}
BENCHMARK(BM_FormatFloatTo16_Kiv);

void BM_FormatFloatTo16_Swr(benchmark::State& state) {
    const std::vector<float> in = Signal(kFrames, 2);
    std::vector<int16_t> out(in.size());
    ConvertSwr(state, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, in.data(), out.data());
}
BENCHMARK(BM_FormatFloatTo16_Swr);

// 16-bit big-endian to float (byte swap and scale).
void BM_FormatTwosToFloat_Kiv(benchmark::State& state) {
    const std::vector<int16_t> in(size_t(kFrames) * 2, 0x1234);
    ConvertFormat(state, FourCharCode("twos"), FourCharCode("23lf"), in.data(), in.size() * 2);
}
BENCHMARK(BM_FormatTwosToFloat_Kiv);

// 16-bit little-endian to float, stereo, 48000 frames.
void BM_FormatSowtToFloat_Kiv(benchmark::State& state) {
    const std::vector<int16_t> in(size_t(kFrames) * 2, 0x1234);
    ConvertFormat(state, FourCharCode("sowt"), FourCharCode("23lf"), in.data(), in.size() * 2);
}
BENCHMARK(BM_FormatSowtToFloat_Kiv);

void BM_FormatSowtToFloat_Swr(benchmark::State& state) {
    const std::vector<int16_t> in(size_t(kFrames) * 2, 0x1234);
    std::vector<float> out(in.size());
    ConvertSwr(state, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT, in.data(), out.data());
}
BENCHMARK(BM_FormatSowtToFloat_Swr);

void BM_Resample_Kiv(benchmark::State& state) {
    const int channels = int(state.range(0));
    const int frames = 44100;
    const std::vector<float> in = Signal(frames, channels);
    RObject<CSampleRateConverter> c(new CSampleRateConverter());
    c->SetInputProperties(Properties(FourCharCode("23lf"), channels, 44100).ObjectPointer());
    c->SetProperty(CodeBookProperty::AudioConverter::SampleRate, int32_t(48000));
    c->SetOutputFormat(FourCharCode("23lf"));
    c->Begin();
    // Blocks of 1024 frames, as the output paths deliver them.
    std::vector<RObject<CAudioSample>> blocks;
    for (int first = 0; first + 1024 <= frames; first += 1024)
        blocks.push_back(Sample(in.data() + size_t(first) * channels, 1024 * channels * 4, 1024));
    for (auto _ : state) {
        for (auto& block : blocks) {
            c->WriteSample(block.ObjectPointer());
            CAudioSample* out = nullptr;
            while (c->ReadSample(out) == 0 && out != nullptr) {
                benchmark::DoNotOptimize(out);
                out->Release();
                out = nullptr;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()) * 1024);
}
BENCHMARK(BM_Resample_Kiv)->Arg(2)->Arg(8);

// libswresample on the same blocks; a filter size of 0 keeps its own filter (32 taps).
void ResampleSwr(benchmark::State& state, int filterSize, double cutoff) {
    const int channels = int(state.range(0));
    const int frames = 44100;
    const std::vector<float> in = Signal(frames, channels);
    std::vector<float> out(size_t(4096) * channels);
    AVChannelLayout layout = Layout(channels);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 48000, &layout, AV_SAMPLE_FMT_FLT, 44100, 0,
                        nullptr);
    if (filterSize > 0) {
        av_opt_set_int(swr, "filter_size", filterSize, 0);
        av_opt_set_double(swr, "cutoff", cutoff, 0);
        av_opt_set_int(swr, "filter_type", SWR_FILTER_TYPE_KAISER, 0);
        av_opt_set_int(swr, "kaiser_beta", 9, 0);
    }
    if (swr_init(swr) < 0) state.SkipWithError("libswresample refused the filter");
    for (auto _ : state) {
        for (int first = 0; first + 1024 <= frames; first += 1024) {
            uint8_t* o[] = {reinterpret_cast<uint8_t*>(out.data())};
            const uint8_t* i[] = {reinterpret_cast<const uint8_t*>(in.data() + size_t(first) * channels)};
            benchmark::DoNotOptimize(swr_convert(swr, o, 4096, i, 1024));
        }
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * (frames / 1024) * 1024);
}

void BM_Resample_Swr(benchmark::State& state) {
    ResampleSwr(state, 0, 0);
}
BENCHMARK(BM_Resample_Swr)->Arg(2)->Arg(8);

// libswresample with a filter of our converter's length, cut-off and window (256 taps, 0.95,
// Kaiser 9), which keeps aliases below -80 dB: the cost of the same quality.
void BM_Resample_SwrSameFilter(benchmark::State& state) {
    ResampleSwr(state, 256, 0.95);
}
BENCHMARK(BM_Resample_SwrSameFilter)->Arg(2)->Arg(8);

} // namespace
