// Per-frame cost of the filter engine's kernels at 1080p on the GL device,
// beside libswscale's Lanczos shrink of the same picture on the CPU.
#include "coreimage/ciContext.h"
#include "coreimage/ciFilter.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;

struct Device {
    oglPixelFormat* format = oglPixelFormat::Choose({});
    oglContext* context = oglContext::Create(format, nullptr);
    oglPbuffer* pbuffer;
    std::unique_ptr<ciContext> ci;
    unsigned a = 0, b = 0;

    Device(int w, int h) : pbuffer(oglPbuffer::Create(w, h, GL_TEXTURE_RECTANGLE, GL_RGBA, 0)) {
        context->SetPbuffer(pbuffer, 0);
        oglContext::SetCurrent(context);
        ci = ciContext::Create(context, format);
        std::vector<uint32_t> pixels(size_t(W) * H);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
        a = upload(pixels);
        for (auto& p : pixels)
            p ^= 0x00ffffffu;
        b = upload(pixels);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    ~Device() {
        ci.reset();
        glDeleteTextures(1, &a);
        glDeleteTextures(1, &b);
        oglContext::SetCurrent(nullptr);
        oglContext::Destroy(context);
        oglPbuffer::Destroy(pbuffer);
        oglPixelFormat::Destroy(format);
    }
    static unsigned upload(const std::vector<uint32_t>& pixels) {
        unsigned t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_RECTANGLE, t);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     pixels.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        return t;
    }
};

void BM_Dissolve1080p(benchmark::State& state) {
    Device d(W, H);
    if (!d.ci) {
        state.SkipWithError("no GL context");
        return;
    }
    auto f = ciFilter::Create("CIDissolveTransition");
    f->SetValue("inputImage", ciValue::Image(ciImage::WithTexture(d.a, W, H, false)));
    f->SetValue("inputTargetImage", ciValue::Image(ciImage::WithTexture(d.b, W, H, false)));
    double t = 0;
    for (auto _ : state) {
        f->SetValue("inputTime", ciValue::Number(t));
        t = t >= 1 ? 0 : t + 0.01;
        if (!d.ci->DrawImage(f->OutputImage(), 0, 0, {0, 0, W, H})) state.SkipWithError("draw failed");
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Dissolve1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosHalf1080p(benchmark::State& state) {
    Device d(W / 2, H / 2);
    if (!d.ci) {
        state.SkipWithError("no GL context");
        return;
    }
    auto f = ciFilter::Create("CILanczosScaleTransform");
    f->SetValue("inputImage", ciValue::Image(ciImage::WithTexture(d.a, W, H, false)));
    f->SetValue("inputScale", ciValue::Number(0.5));
    for (auto _ : state) {
        if (!d.ci->DrawImage(f->OutputImage(), 0, 0, {0, 0, W / 2, H / 2}))
            state.SkipWithError("draw failed");
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LanczosHalf1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwscaleLanczosHalf1080p(benchmark::State& state) {
    std::vector<uint8_t> src(size_t(W) * H * 4), dst(size_t(W / 2) * (H / 2) * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 2654435761u >> 24);
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W / 2, H / 2, AV_PIX_FMT_BGRA, SWS_LANCZOS,
                                     nullptr, nullptr, nullptr);
    const uint8_t* in[4] = {src.data(), nullptr, nullptr, nullptr};
    uint8_t* out[4] = {dst.data(), nullptr, nullptr, nullptr};
    const int inStride[4] = {W * 4, 0, 0, 0}, outStride[4] = {W / 2 * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, in, inStride, 0, H, out, outStride);
        benchmark::DoNotOptimize(dst.data());
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwscaleLanczosHalf1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
