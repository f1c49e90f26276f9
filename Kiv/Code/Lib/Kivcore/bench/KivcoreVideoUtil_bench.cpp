// The exported pixel routines against libswscale doing the same work on the same
// frames, one thread each, at 1920 x 1080. Every routine appears twice: "Kiv/<name>"
// and "Sws/<name>"; the ratio of their times is what matters.
//
// The copies are also measured with the target placed 16 and 2048 bytes past the source modulo the
// page ("Placed/..."), beside the library's copy of each row (or of the frame) at the same place, so
// that where the heap happens to put two frames no longer decides the figure.
//
//   kivlib_KivcoreVideoUtil_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "KivcoreVideoUtil.h"
#include "ipp/bench/pkPlacedBlocks.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using Orvelle::Kiv::KivcoreVideoUtil;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// 64-byte aligned bytes filled with noise, so no path gets constant input.
struct Block {
    explicit Block(size_t size)
        : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))) {
        std::mt19937 random(static_cast<uint32_t>(size));
        for (size_t i = 0; i < size; ++i)
            bytes.get()[i] = static_cast<uint8_t>(random());
    }
    uint8_t* data() const { return bytes.get(); }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
};

// One libswscale conversion set up once; planes given as pointers and strides.
class Sws {
public:
    Sws(int sw, int sh, AVPixelFormat from, int dw, int dh, AVPixelFormat to, int flags = SWS_BILINEAR)
        : context(sws_getContext(sw, sh, from, dw, dh, to, flags, nullptr, nullptr, nullptr)),
          sourceHeight(sh) {
        if (context == nullptr) std::abort();
    }
    ~Sws() { sws_freeContext(context); }
    void Run(const uint8_t* const src[4], const int srcStride[4], uint8_t* const dst[4],
             const int dstStride[4]) {
        sws_scale(context, src, srcStride, 0, sourceHeight, dst, dstStride);
    }

private:
    SwsContext* context;
    int sourceHeight;
};

void Count(benchmark::State& state, int64_t bytesPerFrame) {
    state.SetBytesProcessed(state.iterations() * bytesPerFrame);
}

// ---- packed conversions ----

using Packed = int (*)(const void*, int, int, int, void*, int, int, int);

void KivPacked(benchmark::State& state, Packed routine, int srcBytes, int dstBytes) {
    Block src(size_t(kWidth) * srcBytes * kHeight), dst(size_t(kWidth) * dstBytes * kHeight);
    for (auto _ : state) {
        routine(src.data(), kWidth * srcBytes, kWidth, kHeight, dst.data(), kWidth * dstBytes, kWidth,
                kHeight);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(kWidth) * kHeight * (srcBytes + dstBytes));
}

void SwsPacked(benchmark::State& state, AVPixelFormat from, int srcBytes, AVPixelFormat to, int dstBytes) {
    Block src(size_t(kWidth) * srcBytes * kHeight), dst(size_t(kWidth) * dstBytes * kHeight);
    Sws sws(kWidth, kHeight, from, kWidth, kHeight, to);
    const uint8_t* in[4] = {src.data()};
    const int inStride[4] = {kWidth * srcBytes};
    uint8_t* out[4] = {dst.data()};
    const int outStride[4] = {kWidth * dstBytes};
    for (auto _ : state) {
        sws.Run(in, inStride, out, outStride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(kWidth) * kHeight * (srcBytes + dstBytes));
}

BENCHMARK_CAPTURE(KivPacked, Convert2VUYToRGB32, KivcoreVideoUtil::Convert2VUYToRGB32, 2, 4)
    ->Name("Kiv/Convert2VUYToRGB32");
BENCHMARK_CAPTURE(SwsPacked, Convert2VUYToRGB32, AV_PIX_FMT_UYVY422, 2, AV_PIX_FMT_BGRA, 4)
    ->Name("Sws/Convert2VUYToRGB32");
BENCHMARK_CAPTURE(KivPacked, ConvertRGB32To2VUY, KivcoreVideoUtil::ConvertRGB32To2VUY, 4, 2)
    ->Name("Kiv/ConvertRGB32To2VUY");
BENCHMARK_CAPTURE(SwsPacked, ConvertRGB32To2VUY, AV_PIX_FMT_BGRA, 4, AV_PIX_FMT_UYVY422, 2)
    ->Name("Sws/ConvertRGB32To2VUY");
BENCHMARK_CAPTURE(KivPacked, ConvertRGB32ToYUY2, KivcoreVideoUtil::ConvertRGB32ToYUY2, 4, 2)
    ->Name("Kiv/ConvertRGB32ToYUY2");
BENCHMARK_CAPTURE(SwsPacked, ConvertRGB32ToYUY2, AV_PIX_FMT_BGRA, 4, AV_PIX_FMT_YUYV422, 2)
    ->Name("Sws/ConvertRGB32ToYUY2");
BENCHMARK_CAPTURE(KivPacked, Convert2VUYToYUY2, KivcoreVideoUtil::Convert2VUYToYUY2, 2, 2)
    ->Name("Kiv/Convert2VUYToYUY2");
BENCHMARK_CAPTURE(SwsPacked, Convert2VUYToYUY2, AV_PIX_FMT_UYVY422, 2, AV_PIX_FMT_YUYV422, 2)
    ->Name("Sws/Convert2VUYToYUY2");

// ---- planar conversions: one buffer of Y, then the two chroma planes ----

using Planar = int (*)(const void*, int, void*, int, int, int);

// chromaRows: height / 2 for 4:2:0, height for 4:2:2. uFirst: U follows Y (I420).
struct PlanarFrame {
    PlanarFrame(int chromaRows, bool uFirst)
        : block(size_t(kWidth) * kHeight + size_t(kWidth / 2) * chromaRows * 2) {
        y = block.data();
        uint8_t* afterY = y + size_t(kWidth) * kHeight;
        uint8_t* last = afterY + size_t(kWidth / 2) * chromaRows;
        u = uFirst ? afterY : last;
        v = uFirst ? last : afterY;
    }
    Block block;
    uint8_t *y, *u, *v;
};

void KivPlanar(benchmark::State& state, Planar routine, int chromaRows, int dstRowBytes, int dstRows) {
    PlanarFrame frame(chromaRows, false);
    Block dst(size_t(dstRowBytes) * dstRows);
    for (auto _ : state) {
        routine(frame.y, kWidth, dst.data(), dstRowBytes, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(kWidth) * kHeight + int64_t(kWidth) * chromaRows + int64_t(dstRowBytes) * dstRows);
}

void SwsPlanar(benchmark::State& state, int chromaRows, bool uFirst, AVPixelFormat from, AVPixelFormat to,
               int dstRowBytes, int dstRows) {
    PlanarFrame frame(chromaRows, uFirst);
    Block dst(size_t(dstRowBytes) * dstRows);
    Sws sws(kWidth, kHeight, from, kWidth, kHeight, to);
    const uint8_t* in[4] = {frame.y, frame.u, frame.v};
    const int inStride[4] = {kWidth, kWidth / 2, kWidth / 2};
    // NV12's CbCr plane follows its Y plane; the packed results have one plane.
    uint8_t* out[4] = {dst.data(), dst.data() + size_t(dstRowBytes) * kHeight};
    const int outStride[4] = {dstRowBytes, dstRowBytes};
    for (auto _ : state) {
        sws.Run(in, inStride, out, outStride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(kWidth) * kHeight + int64_t(kWidth) * chromaRows + int64_t(dstRowBytes) * dstRows);
}

constexpr int kNV12Rows = kHeight + kHeight / 2;
BENCHMARK_CAPTURE(KivPlanar, ConvertYV12ToNV12, KivcoreVideoUtil::ConvertYV12ToNV12, kHeight / 2, kWidth,
                  kNV12Rows)
    ->Name("Kiv/ConvertYV12ToNV12");
BENCHMARK_CAPTURE(SwsPlanar, ConvertYV12ToNV12, kHeight / 2, false, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,
                  kWidth, kNV12Rows)
    ->Name("Sws/ConvertYV12ToNV12");
BENCHMARK_CAPTURE(KivPlanar, ConvertI420ToNV12, KivcoreVideoUtil::ConvertI420ToNV12, kHeight / 2, kWidth,
                  kNV12Rows)
    ->Name("Kiv/ConvertI420ToNV12");
BENCHMARK_CAPTURE(SwsPlanar, ConvertI420ToNV12, kHeight / 2, true, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,
                  kWidth, kNV12Rows)
    ->Name("Sws/ConvertI420ToNV12");
BENCHMARK_CAPTURE(KivPlanar, ConvertYV12ToRGB32, KivcoreVideoUtil::ConvertYV12ToRGB32, kHeight / 2,
                  kWidth * 4, kHeight)
    ->Name("Kiv/ConvertYV12ToRGB32");
BENCHMARK_CAPTURE(SwsPlanar, ConvertYV12ToRGB32, kHeight / 2, false, AV_PIX_FMT_YUV420P, AV_PIX_FMT_RGBA,
                  kWidth * 4, kHeight)
    ->Name("Sws/ConvertYV12ToRGB32");
BENCHMARK_CAPTURE(KivPlanar, ConvertYV16ToYUYV, KivcoreVideoUtil::ConvertYV16ToYUYV, kHeight, kWidth * 2,
                  kHeight)
    ->Name("Kiv/ConvertYV16ToYUYV");
BENCHMARK_CAPTURE(SwsPlanar, ConvertYV16ToYUYV, kHeight, false, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUYV422,
                  kWidth * 2, kHeight)
    ->Name("Sws/ConvertYV16ToYUYV");
BENCHMARK_CAPTURE(KivPlanar, ConvertYV16ToUYVY, KivcoreVideoUtil::ConvertYV16ToUYVY, kHeight, kWidth * 2,
                  kHeight)
    ->Name("Kiv/ConvertYV16ToUYVY");
BENCHMARK_CAPTURE(SwsPlanar, ConvertYV16ToUYVY, kHeight, false, AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422,
                  kWidth * 2, kHeight)
    ->Name("Sws/ConvertYV16ToUYVY");

// ---- copies: libswscale copying the same format unscaled ----

// Rows with some padding, as frame buffers of capture cards and pools have.
constexpr int kPad = 64;

using Copy = int (*)(const void*, int, int, int, void*, int);

void KivCopy(benchmark::State& state, Copy routine, int widthArgument, int rowBytes) {
    Block src(size_t(rowBytes + kPad) * kHeight), dst(size_t(rowBytes + 2 * kPad) * kHeight);
    for (auto _ : state) {
        routine(src.data(), widthArgument, kHeight, rowBytes + kPad, dst.data(), rowBytes + 2 * kPad);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(rowBytes) * kHeight * 2);
}

void SwsCopy(benchmark::State& state, AVPixelFormat format, int rowBytes) {
    Block src(size_t(rowBytes + kPad) * kHeight), dst(size_t(rowBytes + 2 * kPad) * kHeight);
    Sws sws(kWidth, kHeight, format, kWidth, kHeight, format);
    const uint8_t* in[4] = {src.data()};
    const int inStride[4] = {rowBytes + kPad};
    uint8_t* out[4] = {dst.data()};
    const int outStride[4] = {rowBytes + 2 * kPad};
    for (auto _ : state) {
        sws.Run(in, inStride, out, outStride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(rowBytes) * kHeight * 2);
}

BENCHMARK_CAPTURE(KivCopy, FastCopyRGB32, KivcoreVideoUtil::FastCopyRGB32, kWidth, kWidth * 4)
    ->Name("Kiv/FastCopyRGB32");
BENCHMARK_CAPTURE(SwsCopy, FastCopyRGB32, AV_PIX_FMT_BGRA, kWidth * 4)->Name("Sws/FastCopyRGB32");
BENCHMARK_CAPTURE(KivCopy, FastCopyYUV, KivcoreVideoUtil::FastCopyYUV, kWidth, kWidth * 2)
    ->Name("Kiv/FastCopyYUV");
BENCHMARK_CAPTURE(SwsCopy, FastCopyYUV, AV_PIX_FMT_UYVY422, kWidth * 2)->Name("Sws/FastCopyYUV");
BENCHMARK_CAPTURE(KivCopy, FastCopyWithStride, KivcoreVideoUtil::FastCopyWithStride, kWidth, kWidth)
    ->Name("Kiv/FastCopyWithStride");
BENCHMARK_CAPTURE(SwsCopy, FastCopyWithStride, AV_PIX_FMT_GRAY8, kWidth)->Name("Sws/FastCopyWithStride");

// A whole gap-free frame of bytes; libswscale copies the same frame as one BGRA image.
void KivFastCopy(benchmark::State& state) {
    const int bytes = kWidth * 4 * kHeight;
    Block src(bytes), dst(bytes);
    for (auto _ : state) {
        KivcoreVideoUtil::FastCopy(src.data(), dst.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(bytes) * 2);
}
BENCHMARK(KivFastCopy)->Name("Kiv/FastCopy");

void SwsFastCopy(benchmark::State& state) {
    const int bytes = kWidth * 4 * kHeight;
    Block src(bytes), dst(bytes);
    Sws sws(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_BGRA);
    const uint8_t* in[4] = {src.data()};
    const int stride[4] = {kWidth * 4};
    uint8_t* out[4] = {dst.data()};
    for (auto _ : state) {
        sws.Run(in, stride, out, stride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(bytes) * 2);
}
BENCHMARK(SwsFastCopy)->Name("Sws/FastCopy");

// The same copies with the target state.range(0) bytes past the source modulo the page, rows of
// equal strides on both sides (which keep that distance for the whole frame). Library: the library's
// copy of each row, as the copy routines did before.
void PlacedCopy(benchmark::State& state, Copy routine, int widthArgument, int rowBytes, bool library) {
    const int srcStep = rowBytes + kPad, dstStep = rowBytes + kPad;
    pkPlacedBlocks blocks(size_t(srcStep) * kHeight, size_t(dstStep) * kHeight, size_t(state.range(0)));
    // A length the compiler cannot see, so that the library's copy is called as the routines call it.
    size_t rowLength = size_t(rowBytes);
    benchmark::DoNotOptimize(rowLength);
    for (auto _ : state) {
        if (!library)
            routine(blocks.source, widthArgument, kHeight, srcStep, blocks.target, dstStep);
        else
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(blocks.target + size_t(y) * dstStep, blocks.source + size_t(y) * srcStep,
                            rowLength);
        benchmark::DoNotOptimize(blocks.target);
        benchmark::ClobberMemory();
    }
    state.counters["ahead"] = double(blocks.Ahead());
    Count(state, int64_t(rowBytes) * kHeight * 2);
}

void PlacedFastCopy(benchmark::State& state, bool library) {
    const int bytes = kWidth * 4 * kHeight;
    pkPlacedBlocks blocks(bytes, bytes, size_t(state.range(0)));
    size_t length = size_t(bytes);
    benchmark::DoNotOptimize(length);
    for (auto _ : state) {
        if (!library)
            KivcoreVideoUtil::FastCopy(blocks.source, blocks.target, bytes);
        else
            std::memcpy(blocks.target, blocks.source, length);
        benchmark::DoNotOptimize(blocks.target);
        benchmark::ClobberMemory();
    }
    state.counters["ahead"] = double(blocks.Ahead());
    Count(state, int64_t(bytes) * 2);
}

#define KIV_PLACED(name, routine, widthArgument, rowBytes)                                                   \
    BENCHMARK_CAPTURE(PlacedCopy, name, routine, widthArgument, rowBytes, false)                             \
        ->ArgName("ahead")                                                                                   \
        ->Arg(16)                                                                                            \
        ->Arg(2048)                                                                                          \
        ->Name("Placed/Kiv/" #name);                                                                         \
    BENCHMARK_CAPTURE(PlacedCopy, name, routine, widthArgument, rowBytes, true)                              \
        ->ArgName("ahead")                                                                                   \
        ->Arg(16)                                                                                            \
        ->Arg(2048)                                                                                          \
        ->Name("Placed/memcpy/" #name)

KIV_PLACED(FastCopyRGB32, KivcoreVideoUtil::FastCopyRGB32, kWidth, kWidth * 4);
KIV_PLACED(FastCopyYUV, KivcoreVideoUtil::FastCopyYUV, kWidth, kWidth * 2);
KIV_PLACED(FastCopyWithStride, KivcoreVideoUtil::FastCopyWithStride, kWidth, kWidth);
BENCHMARK_CAPTURE(PlacedFastCopy, FastCopy, false)
    ->ArgName("ahead")
    ->Arg(16)
    ->Arg(2048)
    ->Name("Placed/Kiv/FastCopy");
BENCHMARK_CAPTURE(PlacedFastCopy, FastCopy, true)
    ->ArgName("ahead")
    ->Arg(16)
    ->Arg(2048)
    ->Name("Placed/memcpy/FastCopy");

// Upside down: libswscale reads the source from its last row with a negative stride.
void KivFlip(benchmark::State& state) {
    const int rowBytes = kWidth * 4;
    Block src(size_t(rowBytes) * kHeight), dst(size_t(rowBytes) * kHeight);
    for (auto _ : state) {
        KivcoreVideoUtil::FastFlipHorizontalRGB32(src.data(), kWidth, kHeight, rowBytes, dst.data(),
                                                  rowBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(rowBytes) * kHeight * 2);
}
BENCHMARK(KivFlip)->Name("Kiv/FastFlipHorizontalRGB32");

void SwsFlip(benchmark::State& state) {
    const int rowBytes = kWidth * 4;
    Block src(size_t(rowBytes) * kHeight), dst(size_t(rowBytes) * kHeight);
    Sws sws(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_BGRA);
    const uint8_t* in[4] = {src.data() + size_t(rowBytes) * (kHeight - 1)};
    const int inStride[4] = {-rowBytes};
    uint8_t* out[4] = {dst.data()};
    const int outStride[4] = {rowBytes};
    for (auto _ : state) {
        sws.Run(in, inStride, out, outStride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(rowBytes) * kHeight * 2);
}
BENCHMARK(SwsFlip)->Name("Sws/FastFlipHorizontalRGB32");

// ---- linear scaling, 1920 x 1080 down to 1280 x 720 and 1280 x 720 up to 1920 x 1080 ----

using Scale = int (*)(const void*, int, int, int, void*, int, int, int, double, double);

void KivScale(benchmark::State& state, Scale routine, int bytesPerPixel, bool up) {
    const int sw = up ? 1280 : kWidth, sh = up ? 720 : kHeight, dw = up ? kWidth : 1280,
              dh = up ? kHeight : 720;
    Block src(size_t(sw) * bytesPerPixel * sh), dst(size_t(dw) * bytesPerPixel * dh);
    for (auto _ : state) {
        routine(src.data(), sw, sh, sw * bytesPerPixel, dst.data(), dw, dh, dw * bytesPerPixel,
                double(dw) / sw, double(dh) / sh);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(dw) * dh * bytesPerPixel);
}

void SwsScale(benchmark::State& state, AVPixelFormat format, int bytesPerPixel, bool up) {
    const int sw = up ? 1280 : kWidth, sh = up ? 720 : kHeight, dw = up ? kWidth : 1280,
              dh = up ? kHeight : 720;
    Block src(size_t(sw) * bytesPerPixel * sh), dst(size_t(dw) * bytesPerPixel * dh);
    Sws sws(sw, sh, format, dw, dh, format);
    const uint8_t* in[4] = {src.data()};
    const int inStride[4] = {sw * bytesPerPixel};
    uint8_t* out[4] = {dst.data()};
    const int outStride[4] = {dw * bytesPerPixel};
    for (auto _ : state) {
        sws.Run(in, inStride, out, outStride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Count(state, int64_t(dw) * dh * bytesPerPixel);
}

BENCHMARK_CAPTURE(KivScale, Down, KivcoreVideoUtil::FastScalePlanarLinear, 1, false)
    ->Name("Kiv/FastScalePlanarLinear/down");
BENCHMARK_CAPTURE(SwsScale, Down, AV_PIX_FMT_GRAY8, 1, false)->Name("Sws/FastScalePlanarLinear/down");
BENCHMARK_CAPTURE(KivScale, Up, KivcoreVideoUtil::FastScalePlanarLinear, 1, true)
    ->Name("Kiv/FastScalePlanarLinear/up");
BENCHMARK_CAPTURE(SwsScale, Up, AV_PIX_FMT_GRAY8, 1, true)->Name("Sws/FastScalePlanarLinear/up");
BENCHMARK_CAPTURE(KivScale, Down, KivcoreVideoUtil::FastScaleRGB32Linear, 4, false)
    ->Name("Kiv/FastScaleRGB32Linear/down");
BENCHMARK_CAPTURE(SwsScale, Down, AV_PIX_FMT_BGRA, 4, false)->Name("Sws/FastScaleRGB32Linear/down");
BENCHMARK_CAPTURE(KivScale, Up, KivcoreVideoUtil::FastScaleRGB32Linear, 4, true)
    ->Name("Kiv/FastScaleRGB32Linear/up");
BENCHMARK_CAPTURE(SwsScale, Up, AV_PIX_FMT_BGRA, 4, true)->Name("Sws/FastScaleRGB32Linear/up");

} // namespace
