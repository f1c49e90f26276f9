// Converting a 1080p picture as the decompression and compression sessions
// do (swscale's bicubic conversion, on one thread), beside swscale's own
// unscaled converter from 4:2:0 to UYVY, which repeats chroma rows rather
// than filtering them and so gives other bytes.
#include "codecs/cdPixels.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int Width = 1920, Height = 1080;

struct Pictures {
    AVFrame* source = av_frame_alloc();
    AVFrame* target = av_frame_alloc();
    Pictures(AVPixelFormat from, AVPixelFormat to) {
        source->format = from;
        target->format = to;
        source->width = target->width = Width;
        source->height = target->height = Height;
        if (av_frame_get_buffer(source, 0) < 0 || av_frame_get_buffer(target, 0) < 0) std::abort();
        uint32_t state = 1;
        for (int plane = 0; plane < 4 && source->data[plane] != nullptr; ++plane)
            for (int i = 0; i < source->linesize[plane] * Height / (plane ? 2 : 1); ++i) {
                state = state * 1664525u + 1013904223u;
                source->data[plane][i] = uint8_t(i / 7 + (state >> 29));
            }
    }
    ~Pictures() {
        av_frame_free(&source);
        av_frame_free(&target);
    }
};

void Convert(benchmark::State& state, AVPixelFormat from, AVPixelFormat to) {
    Pictures pictures(from, to);
    cdPixels::Converter converter;
    for (auto _ : state) {
        if (!converter.Convert(pictures.source->data, pictures.source->linesize, from, pictures.target->data,
                               pictures.target->linesize, to, Width, Height))
            state.SkipWithError("conversion failed");
        benchmark::DoNotOptimize(pictures.target->data[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Yuv420ToUyvy(benchmark::State& state) {
    Convert(state, AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422);
}
BENCHMARK(BM_Yuv420ToUyvy)->Unit(benchmark::kMillisecond);

void BM_Yuv420ToBgra(benchmark::State& state) {
    Convert(state, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);
}
BENCHMARK(BM_Yuv420ToBgra)->Unit(benchmark::kMillisecond);

void BM_Yuv422p10ToUyvy(benchmark::State& state) {
    Convert(state, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_UYVY422);
}
BENCHMARK(BM_Yuv422p10ToUyvy)->Unit(benchmark::kMillisecond);

void BM_UyvyToYuv422p10(benchmark::State& state) {
    Convert(state, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P10LE);
}
BENCHMARK(BM_UyvyToYuv422p10)->Unit(benchmark::kMillisecond);

// The peer: swscale's fast unscaled path for the same formats.
void BM_Yuv420ToUyvy_SwscaleUnscaled(benchmark::State& state) {
    Pictures pictures(AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422);
    SwsContext* context = sws_getContext(Width, Height, AV_PIX_FMT_YUV420P, Width, Height, AV_PIX_FMT_UYVY422,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sws_scale(context, pictures.source->data, pictures.source->linesize, 0, Height, pictures.target->data,
                  pictures.target->linesize);
        benchmark::DoNotOptimize(pictures.target->data[0][0]);
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Yuv420ToUyvy_SwscaleUnscaled)->Unit(benchmark::kMillisecond);

} // namespace
