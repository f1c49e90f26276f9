// The capture data output's picture conversion: a camera's packed 4:2:2 picture (YUYV or UYVY) to
// the BGRA the capture delegates copy into surfaces, through the capture layer and through
// libswscale at the same size, in the same run. Items are pictures; bytes are the source bytes.
// A camera's BGRA picture is copied as it is: that copy is measured with the target 16 and 2048
// bytes past the source modulo the page, beside the library's copy of each row at the same place.

#include "capture/cdCapture.h"
#include "ipp/bench/pkPlacedBlocks.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Picture {
    int width, height, stride;
    std::vector<uint8_t> pixels;
};

// A moving-looking pattern: every byte differs from its neighbours, so no path can skip work.
Picture Make422(int width, int height) {
    Picture p{width, height, width * 2, {}};
    p.pixels.resize(size_t(p.stride) * size_t(height));
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = uint8_t(16 + (i * 37 + i / 977) % 220);
    return p;
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160});
}

// The largest difference of any byte between the two paths' pictures (both BT.601 video range).
int LargestDifference(uint32_t format, AVPixelFormat peer, const Picture& in) {
    std::vector<uint8_t> ours(size_t(in.width) * 4 * size_t(in.height)), theirs(ours.size());
    if (!cd::ConvertToBGRA(format, in.pixels.data(), in.stride, in.width, in.height, ours.data(),
                           in.width * 4))
        return 256;
    SwsContext* sws =
        sws_getContext(in.width, in.height, peer, in.width, in.height, AV_PIX_FMT_BGRA,
                       SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!sws) return 256;
    const uint8_t* src[4] = {in.pixels.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {in.stride, 0, 0, 0};
    uint8_t* dst[4] = {theirs.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {in.width * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, in.height, dst, dstStride);
    sws_freeContext(sws);
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
    return largest;
}

template <uint32_t kFormat> void BM_CaptureLayer(benchmark::State& state) {
    const Picture in = Make422(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> out(size_t(in.width) * 4 * size_t(in.height));
    // Fast only counts when right: the picture must match swscale's within rounding.
    const int difference =
        LargestDifference(kFormat, kFormat == cd::kPixelYUYV ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_UYVY422, in);
    state.counters["largest_difference"] = difference;
    if (difference > 3) {
        state.SkipWithError("the picture differs from swscale's");
        return;
    }
    for (auto _ : state) {
        if (!cd::ConvertToBGRA(kFormat, in.pixels.data(), in.stride, in.width, in.height, out.data(),
                               in.width * 4)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(in.pixels.size()));
}

template <AVPixelFormat kFormat> void BM_Swscale(benchmark::State& state) {
    const Picture in = Make422(int(state.range(0)), int(state.range(1)));
    std::vector<uint8_t> out(size_t(in.width) * 4 * size_t(in.height));
    SwsContext* sws = sws_getContext(in.width, in.height, kFormat, in.width, in.height, AV_PIX_FMT_BGRA,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("no swscale context");
        return;
    }
    const uint8_t* src[4] = {in.pixels.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {in.stride, 0, 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {in.width * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, in.height, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(in.pixels.size()));
}

// A camera's BGRA picture into one of the same rows, the target state.range(2) bytes past the source
// modulo the page (rows of equal strides keep that distance): through the capture layer, or (library)
// a plain copy of each row, as the capture layer did before.
template <bool kLibrary> void BM_PlacedBGRA(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int srcStride = width * 4, dstStride = width * 4;
    pkPlacedBlocks blocks(size_t(srcStride) * size_t(height), size_t(dstStride) * size_t(height),
                          size_t(state.range(2)));
    for (auto _ : state) {
        if (kLibrary) {
            for (int y = 0; y < height; ++y)
                std::memcpy(blocks.target + size_t(y) * size_t(dstStride),
                            blocks.source + size_t(y) * size_t(srcStride), size_t(width) * 4);
        } else if (!cd::ConvertToBGRA(cd::kPixelBGRA, blocks.source, srcStride, width, height, blocks.target,
                                      dstStride)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(blocks.target);
        benchmark::ClobberMemory();
    }
    state.counters["ahead"] = double(blocks.Ahead());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(width) * 4 * height);
}

void PlacedSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"width", "height", "ahead"});
    for (int ahead : {16, 2048})
        b->Args({1280, 720, ahead})->Args({1920, 1080, ahead});
}

BENCHMARK_TEMPLATE(BM_PlacedBGRA, false)->Apply(PlacedSizes)->Name("BGRAToBGRA/capture_layer");
BENCHMARK_TEMPLATE(BM_PlacedBGRA, true)->Apply(PlacedSizes)->Name("BGRAToBGRA/memcpy");
BENCHMARK_TEMPLATE(BM_CaptureLayer, cd::kPixelYUYV)->Apply(Sizes)->Name("YUYVToBGRA/capture_layer");
BENCHMARK_TEMPLATE(BM_Swscale, AV_PIX_FMT_YUYV422)->Apply(Sizes)->Name("YUYVToBGRA/swscale");
BENCHMARK_TEMPLATE(BM_CaptureLayer, cd::kPixelUYVY)->Apply(Sizes)->Name("UYVYToBGRA/capture_layer");
BENCHMARK_TEMPLATE(BM_Swscale, AV_PIX_FMT_UYVY422)->Apply(Sizes)->Name("UYVYToBGRA/swscale");

} // namespace
