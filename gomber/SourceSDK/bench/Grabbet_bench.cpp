// One 1080p frame of the screen capture plug-in: the grab of a display (shared memory) into the
// surface the host receives, the same picture taken with a plain request of the X library, the
// window path, and the scaling of a frame next to libswscale's nearest-neighbour scaler. The copy
// of a grabbed picture into the surface is also measured alone with the picture placed so that the
// surface lies 16 and 2048 bytes past it modulo the page, beside the library's copy of each row.

#include "GrabbetUtil.h"
#include "corevideo/pxFormat.h"
#include "corevideo/pxSurface.h"
#include "pellow_x11_support.h"
#include "scScreen.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// One server for the whole run, with a window over most of it.
struct Server {
    pellowtest::Xvfb xvfb;
    std::unique_ptr<pellowtest::Painter> painter;
    unsigned long window = 0;
    bool ok = false;
    Server() {
        if (!xvfb.Start(kWidth, kHeight)) return;
        painter = std::make_unique<pellowtest::Painter>(xvfb.Name());
        if (!painter->Ok() || scScreenOpen(xvfb.Name().c_str()) != 0) return;
        window = painter->Open(0, 0, kWidth, kHeight, 0x336699, "bench");
        ok = true;
    }
};

Server& server() {
    static Server s;
    return s;
}

void BM_GrabDisplayIntoSurface(benchmark::State& state) {
    if (!server().ok) return state.SkipWithError("no X server");
    std::vector<uint32_t> grabbed(size_t(kWidth) * kHeight);
    pxSurface* surface = nullptr;
    for (auto _ : state) {
        if (scGrab(scRect{0, 0, kWidth, kHeight}, grabbed.data(), kWidth * 4, false) != 0)
            return state.SkipWithError("grab failed");
        surface = MC::copyPixelsToSurface(grabbed.data(), kWidth, kHeight, surface);
        benchmark::DoNotOptimize(surface);
    }
    pxSurfaceRelease(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_GrabDisplayIntoSurface)->Unit(benchmark::kMillisecond);

// The peer: the X library's plain picture request of the same area.
void BM_XGetImageDisplay(benchmark::State& state) {
    if (!server().ok) return state.SkipWithError("no X server");
    Display* d = server().painter->Dpy();
    for (auto _ : state) {
        XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return state.SkipWithError("XGetImage failed");
        benchmark::DoNotOptimize(image->data);
        XDestroyImage(image);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_XGetImageDisplay)->Unit(benchmark::kMillisecond);

void BM_GrabWindowIntoSurface(benchmark::State& state) {
    if (!server().ok) return state.SkipWithError("no X server");
    std::vector<uint32_t> picture;
    pxSurface* surface = nullptr;
    for (auto _ : state) {
        int w = 0, h = 0;
        if (scGrabWindow(server().window, &picture, &w, &h) != 0)
            return state.SkipWithError("window grab failed");
        surface = MC::copyPixelsToSurface(picture.data(), w, h, surface);
        benchmark::DoNotOptimize(surface);
    }
    pxSurfaceRelease(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_GrabWindowIntoSurface)->Unit(benchmark::kMillisecond);

// A grabbed 1080p picture into the surface, the surface's rows state.range(0) bytes past the
// picture's modulo the page; no X server needed. Library: a plain copy of each row into the surface.
template <bool kLibrary> void BM_PlacedPictureIntoSurface(benchmark::State& state) {
    pxSurface* surface = nullptr;
    if (pxSurfaceCreate(kWidth, kHeight, pxFormatBGRA, &surface) != 0 || !surface)
        return state.SkipWithError("no surface");
    const auto* base = static_cast<const unsigned char*>(pxSurfaceGetBaseAddress(surface));
    const int rowBytes = pxSurfaceGetBytesPerRow(surface);
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<uint32_t> storage(bytes / 4 + 2048);
    const uintptr_t first = reinterpret_cast<uintptr_t>(storage.data());
    const size_t at = (reinterpret_cast<uintptr_t>(base) - size_t(state.range(0)) - first) & 4092;
    uint32_t* picture = storage.data() + at / 4;
    for (size_t i = 0; i < bytes / 4; ++i)
        picture[i] = uint32_t(i * 2654435761u);
    // A length the compiler cannot see, so that the library's copy is called as the plug-in calls it.
    size_t rowLength = size_t(kWidth) * 4;
    benchmark::DoNotOptimize(rowLength);
    for (auto _ : state) {
        if (kLibrary) {
            pxSurfaceLock(surface, 0, nullptr);
            auto* to = static_cast<unsigned char*>(pxSurfaceGetBaseAddress(surface));
            for (int row = 0; row < kHeight; ++row)
                std::memcpy(to + size_t(row) * size_t(rowBytes), picture + size_t(row) * kWidth, rowLength);
            pxSurfaceUnlock(surface, 0, nullptr);
        } else if (MC::copyPixelsToSurface(picture, kWidth, kHeight, surface) != surface) {
            return state.SkipWithError("the surface was not reused");
        }
        benchmark::ClobberMemory();
    }
    state.counters["ahead"] =
        double((reinterpret_cast<uintptr_t>(base) - reinterpret_cast<uintptr_t>(picture)) & 4095);
    pxSurfaceRelease(surface);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK_TEMPLATE(BM_PlacedPictureIntoSurface, false)
    ->ArgName("ahead")
    ->Arg(16)
    ->Arg(2048)
    ->Name("PictureIntoSurface/grabbet")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_PlacedPictureIntoSurface, true)
    ->ArgName("ahead")
    ->Arg(16)
    ->Arg(2048)
    ->Name("PictureIntoSurface/memcpy")
    ->Unit(benchmark::kMicrosecond);

// A 1080p frame scaled to 720p, ours and libswscale's nearest-neighbour.
void BM_ScaleFrame(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0xFF336699u), to(size_t(1280) * 720);
    for (auto _ : state) {
        MC::scalePicture(from.data(), kWidth, kHeight, to.data(), 1280, 720, 1280);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_ScaleFrame)->Unit(benchmark::kMillisecond);

void BM_SwscalePointFrame(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(kWidth) * kHeight, 0xFF336699u), to(size_t(1280) * 720);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, 1280, 720, AV_PIX_FMT_BGRA,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    if (!context) return state.SkipWithError("no scaler");
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(from.data())};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(to.data())};
    const int srcStride[1] = {kWidth * 4}, dstStride[1] = {1280 * 4};
    for (auto _ : state) {
        sws_scale(context, src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(to.data());
    }
    sws_freeContext(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_SwscalePointFrame)->Unit(benchmark::kMillisecond);

} // namespace
