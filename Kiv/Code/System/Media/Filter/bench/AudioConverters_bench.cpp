// The format and sample-rate converters against libswresample on the same
// buffers: one second of audio per iteration.
#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"
#include "Media/Filter/AudioConverters/CSampleRateConverter.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace Orvelle::Kiv;

RObject<CAudioProperties> Properties(unsigned format, int channels, int rate) {
    RObject<CAudioProperties> p(new CAudioProperties());
    p->SetFormat(format);
    p->SetChannels(channels);
    p->SetSampleRate(rate);
    return p;
}

RObject<CAudioSample> Sample(const void* bytes, int length, int frames) {
    RObject<CAudioSample> s(new CAudioSample(frames, 1));
    RObject<CByteArray> a(new CByteArray(static_cast<const unsigned char*>(bytes), length));
    RObject<CBufferDataReference> r(new CBufferDataReference(a.ObjectPointer()));
    s->SetDataReference(r.ObjectPointer());
    return s;
}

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

// Float to 16-bit, stereo, 48000 frames.
void BM_FormatFloatTo16_Kiv(benchmark::State& state) {
    const int frames = 48000;
    const std::vector<float> in = Signal(frames, 2);
    RObject<CAudioConverter> c(new CAudioFormatConverter());
    c->SetInputProperties(Properties(FourCharCode("23lf"), 2, 48000).ObjectPointer());
    c->SetOutputFormat(FourCharCode("sowt"));
    c->Begin();
    RObject<CAudioSample> sample = Sample(in.data(), int(in.size() * 4), frames);
    for (auto _ : state) {
        CAudioSample* out = nullptr;
        c->Convert(sample.ObjectPointer(), out);
        benchmark::DoNotOptimize(out);
        ReleaseReference(out);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FormatFloatTo16_Kiv);

void BM_FormatFloatTo16_Swr(benchmark::State& state) {
    const int frames = 48000;
    const std::vector<float> in = Signal(frames, 2);
    std::vector<int16_t> out(in.size());
    AVChannelLayout stereo = Layout(2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &stereo, AV_SAMPLE_FMT_FLT, 48000, 0,
                        nullptr);
    swr_init(swr);
    for (auto _ : state) {
        uint8_t* o[] = {reinterpret_cast<uint8_t*>(out.data())};
        const uint8_t* i[] = {reinterpret_cast<const uint8_t*>(in.data())};
        benchmark::DoNotOptimize(swr_convert(swr, o, frames, i, frames));
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FormatFloatTo16_Swr);

// 16-bit big-endian to float (byte swap and scale).
void BM_FormatTwosToFloat_Kiv(benchmark::State& state) {
    const int frames = 48000;
    std::vector<int16_t> in(size_t(frames) * 2, 0x1234);
    RObject<CAudioConverter> c(new CAudioFormatConverter());
    c->SetInputProperties(Properties(FourCharCode("twos"), 2, 48000).ObjectPointer());
    c->SetOutputFormat(FourCharCode("23lf"));
    c->Begin();
    RObject<CAudioSample> sample = Sample(in.data(), int(in.size() * 2), frames);
    for (auto _ : state) {
        CAudioSample* out = nullptr;
        c->Convert(sample.ObjectPointer(), out);
        benchmark::DoNotOptimize(out);
        ReleaseReference(out);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FormatTwosToFloat_Kiv);

// 16-bit little-endian to float, stereo, 48000 frames.
void BM_FormatSowtToFloat_Kiv(benchmark::State& state) {
    const int frames = 48000;
    std::vector<int16_t> in(size_t(frames) * 2, 0x1234);
    RObject<CAudioConverter> c(new CAudioFormatConverter());
    c->SetInputProperties(Properties(FourCharCode("sowt"), 2, 48000).ObjectPointer());
    c->SetOutputFormat(FourCharCode("23lf"));
    c->Begin();
    RObject<CAudioSample> sample = Sample(in.data(), int(in.size() * 2), frames);
    for (auto _ : state) {
        CAudioSample* out = nullptr;
        c->Convert(sample.ObjectPointer(), out);
        benchmark::DoNotOptimize(out);
        ReleaseReference(out);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FormatSowtToFloat_Kiv);

void BM_FormatSowtToFloat_Swr(benchmark::State& state) {
    const int frames = 48000;
    std::vector<int16_t> in(size_t(frames) * 2, 0x1234);
    std::vector<float> out(in.size());
    AVChannelLayout stereo = Layout(2);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &stereo, AV_SAMPLE_FMT_S16, 48000, 0,
                        nullptr);
    swr_init(swr);
    for (auto _ : state) {
        uint8_t* o[] = {reinterpret_cast<uint8_t*>(out.data())};
        const uint8_t* i[] = {reinterpret_cast<const uint8_t*>(in.data())};
        benchmark::DoNotOptimize(swr_convert(swr, o, frames, i, frames));
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * frames);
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

void BM_Resample_Swr(benchmark::State& state) {
    const int channels = int(state.range(0));
    const int frames = 44100;
    const std::vector<float> in = Signal(frames, channels);
    std::vector<float> out(size_t(4096) * channels);
    AVChannelLayout layout = Layout(channels);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 48000, &layout, AV_SAMPLE_FMT_FLT, 44100, 0,
                        nullptr);
    swr_init(swr);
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
BENCHMARK(BM_Resample_Swr)->Arg(2)->Arg(8);

} // namespace
