// The engine's image operations on 1080p pictures beside libswscale doing the
// same job in the same run, reported as frames per second ("fps").
//   convert: '2vuy' to B, G, R, A at 1920 x 1080
//   convert709: the same with the BT.709 matrix (HD pictures on their way to a texture)
//   halve:   '2vuy' 1920 x 1080 to 960 x 540 (point sampling on both sides)
//   scale:   B, G, R, A 1920 x 1080 to 1280 x 720 (Lanczos on both sides)
//   scale422: '2vuy' 1920 x 1080 to 1280 x 720 (Lanczos on both sides)
//   format:  '2vuy' 1920 x 1080 to B, G, R, A 1280 x 720 (ScaleFormat)
#include "ipp/pkColor.h"
#include "moColourSpace.h"
#include "moMediaRecord.h"
#include "roImageOperations.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

struct Picture {
    int rowBytes;
    std::vector<uint8_t> bytes;
    Picture(int rb, int rows) : rowBytes(rb), bytes(static_cast<size_t>(rb) * rows + 64) {
        std::mt19937 random(1);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
    }
    uint8_t* data() { return bytes.data(); }
};

void Rate(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

moMediaRecord Format(unsigned int colour, int w, int h, int rowBytes) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, w);
    f.SetInt32(kMoHeight, h);
    f.SetInt32(kMoColourSpace, static_cast<int>(colour));
    f.SetInt32(kMoBytesPerRow, rowBytes);
    return f;
}

// matrix: the Y'CbCr matrix of the YCbCr side (libswscale's SWS_CS_ code).
void Sws(benchmark::State& state, AVPixelFormat in, int inBytes, int dw, int dh, AVPixelFormat out,
         int outBytes, int flags, int matrix = SWS_CS_DEFAULT) {
    Picture src(kW * inBytes, kH), dst(dw * outBytes, dh);
    SwsContext* sws = sws_getContext(kW, kH, in, dw, dh, out, flags, nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    if (matrix != SWS_CS_DEFAULT) {
        const int* table = sws_getCoefficients(matrix);
        sws_setColorspaceDetails(sws, table, 0, table, 1, 0, 1 << 16, 1 << 16);
    }
    const uint8_t* planesIn[1] = {src.data()};
    const int stridesIn[1] = {src.rowBytes};
    uint8_t* planesOut[1] = {dst.data()};
    const int stridesOut[1] = {dst.rowBytes};
    for (auto _ : state) {
        sws_scale(sws, planesIn, stridesIn, 0, kH, planesOut, stridesOut);
        benchmark::DoNotOptimize(dst.data());
    }
    sws_freeContext(sws);
    Rate(state);
}

void BM_Convert_Ours(benchmark::State& state) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    Picture src(2 * kW, kH), dst(4 * kW, kH);
    for (auto _ : state) {
        ops->ConvertYUV422ToRGB32(src.data(), kW, kH, src.rowBytes, dst.data(), dst.rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}
void BM_Convert_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_UYVY422, 2, kW, kH, AV_PIX_FMT_BGRA, 4, SWS_POINT);
}

void BM_Convert709_Ours(benchmark::State& state) {
    Picture src(2 * kW, kH), dst(4 * kW, kH);
    for (auto _ : state) {
        pkCbYCr422ToBGRA(src.data(), src.rowBytes, dst.data(), dst.rowBytes, {kW, kH}, 255, pkMatrix709);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}

void BM_Convert709_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_UYVY422, 2, kW, kH, AV_PIX_FMT_BGRA, 4, SWS_POINT, SWS_CS_ITU709);
}

void BM_Halve_Ours(benchmark::State& state) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    Picture src(2 * kW, kH), dst(kW, kH / 2);
    for (auto _ : state) {
        ops->ScaleYUV422(src.data(), kW, kH, src.rowBytes, dst.data(), kW / 2, kH / 2, dst.rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}
void BM_Halve_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_UYVY422, 2, kW / 2, kH / 2, AV_PIX_FMT_UYVY422, 2, SWS_POINT);
}

void BM_Scale_Ours(benchmark::State& state) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    Picture src(4 * kW, kH), dst(4 * 1280, 720);
    for (auto _ : state) {
        ops->ScaleRGB4(src.data(), kW, kH, src.rowBytes, dst.data(), 1280, 720, dst.rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}
void BM_Scale_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_BGRA, 4, 1280, 720, AV_PIX_FMT_BGRA, 4, SWS_LANCZOS);
}

void BM_Scale422_Ours(benchmark::State& state) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    Picture src(2 * kW, kH), dst(2 * 1280, 720);
    for (auto _ : state) {
        ops->ScaleYUV422(src.data(), kW, kH, src.rowBytes, dst.data(), 1280, 720, dst.rowBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}
void BM_Scale422_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_UYVY422, 2, 1280, 720, AV_PIX_FMT_UYVY422, 2, SWS_LANCZOS);
}

void BM_Format_Ours(benchmark::State& state) {
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    Picture src(2 * kW, kH), dst(4 * 1280, 720);
    const moMediaRecord from = Format(moColourSpace::k2vuy, kW, kH, src.rowBytes);
    const moMediaRecord to = Format(moColourSpace::krgb_, 1280, 720, dst.rowBytes);
    for (auto _ : state) {
        ops->ScaleFormat(src.data(), from, dst.data(), to);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}
void BM_Format_Swscale(benchmark::State& state) {
    Sws(state, AV_PIX_FMT_UYVY422, 2, 1280, 720, AV_PIX_FMT_BGRA, 4, SWS_LANCZOS);
}

} // namespace

BENCHMARK(BM_Convert_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert709_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convert709_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Halve_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Halve_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale422_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scale422_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Format_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Format_Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();
