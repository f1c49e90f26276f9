// The per-frame path of a source plug-in's video: a 1080p 32-bit frame with padded rows as the
// plug-in hands it over, through the video renderer (a buffer from the group, the row copy, the
// queue and the cue), the row copy alone, and the same copy by plain memcpy and by libswscale.
#include "HVPSourceSDKBuffers.h"
#include "SourceSDKFrames.h"
#include "SourceSDKVideoRenderer.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roProcessingBufferingManager.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStride = kWidth * 4 + 64;

struct Frame {
    Frame() : bytes(static_cast<size_t>(kStride) * kHeight) {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7);
        record.pixelFormat = z4CC("rgb3");
        record.width = kWidth;
        record.height = kHeight;
        record.lineStride = kStride;
        record.pixelAspectRatio = 1.0f;
        record.flags = HVP_BufferFlagContinues;
        record.data = bytes.data();
    }
    std::vector<unsigned char> bytes;
    HVP_VideoBuffer record{};
};

roBuffer2* MakeBuffer(roBufferGroup2& group) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, kWidth);
    format.SetInt32(kMoHeight, kHeight);
    format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
    roBuffer2* buffer = nullptr;
    group.CreateBuffer(format, 1, 0, &buffer);
    return buffer;
}

void Renderer(benchmark::State& state) {
    Frame frame;
    auto* group = new roBufferGroup2;
    auto* manager = new roProcessingBufferingManager;
    manager->SetMillisecondsToBuffer(0);
    SourceSDKVideoRenderer* renderer =
        SourceSDKVideoRenderer::Factory(nullptr, nullptr, *group, manager, nullptr, nullptr, "cam", "main");
    long long time = 0;
    for (auto _ : state) {
        renderer->RecieveVideo(frame.record);
        roBuffer2* out = nullptr;
        renderer->Cue(&out, ro_renderer_params{++time});
        benchmark::DoNotOptimize(out);
        if (out) out->Release();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 4LL * kHeight);
    renderer->Release();
    manager->Release();
    group->Release();
}
BENCHMARK(Renderer);

void RowCopy(benchmark::State& state) {
    Frame frame;
    auto* group = new roBufferGroup2;
    roBuffer2* buffer = MakeBuffer(*group);
    for (auto _ : state) {
        if (SourceSDKFrames::CopyVideoFrame(frame.record, *buffer) != 0) state.SkipWithError("copy refused");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 4LL * kHeight);
    buffer->Release();
    group->Release();
}
BENCHMARK(RowCopy);

// The row copy into a new buffer of the group each time, as the renderer does: the group makes a
// new buffer object, its storage a block given back before and kept by the pixel-buffer layer, so
// this shows what taking a buffer costs beside the copy (and whether its pages are faulted in anew).
void RowCopyFreshBuffer(benchmark::State& state) {
    Frame frame;
    auto* group = new roBufferGroup2;
    for (auto _ : state) {
        roBuffer2* buffer = MakeBuffer(*group);
        if (!buffer || SourceSDKFrames::CopyVideoFrame(frame.record, *buffer) != 0) state.SkipWithError("copy refused");
        benchmark::ClobberMemory();
        if (buffer) buffer->Release();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 4LL * kHeight);
    group->Release();
}
BENCHMARK(RowCopyFreshBuffer);

void PlainMemcpy(benchmark::State& state) {
    Frame frame;
    std::vector<unsigned char> out(static_cast<size_t>(kWidth) * 4 * kHeight);
    for (auto _ : state) {
        for (int row = 0; row < kHeight; ++row)
            std::memcpy(out.data() + static_cast<size_t>(row) * kWidth * 4, frame.bytes.data() + static_cast<size_t>(row) * kStride,
                        kWidth * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 4LL * kHeight);
}
BENCHMARK(PlainMemcpy);

void Swscale(benchmark::State& state) {
    Frame frame;
    std::vector<unsigned char> out(static_cast<size_t>(kWidth) * 4 * kHeight);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT,
                                         nullptr, nullptr, nullptr);
    const uint8_t* source[4] = {frame.bytes.data(), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {kStride, 0, 0, 0};
    uint8_t* destination[4] = {out.data(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {kWidth * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, kHeight, destination, destinationStride);
        benchmark::ClobberMemory();
    }
    if (std::memcmp(out.data(), frame.bytes.data(), kWidth * 4) != 0) state.SkipWithError("swscale changed the pixels");
    state.SetBytesProcessed(state.iterations() * kWidth * 4LL * kHeight);
    sws_freeContext(context);
}
BENCHMARK(Swscale);

} // namespace
