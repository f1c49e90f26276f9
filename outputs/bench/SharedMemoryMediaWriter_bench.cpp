// Writing program frames and audio blocks into the shared-memory channels:
// 1080p frames copied ('2vuy') or converted ('rgb ') straight into a ring
// slot, beside a plain copy of the same bytes and libswscale's BGRA to UYVY
// conversion of the same frame, and 1,600-frame audio blocks.
#include <benchmark/benchmark.h>

#include "SharedMemoryMediaWriter.h"
#include "moMediaIDs.h"
#include "vcfSharedMemory.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void UseOwnNames() {
    static const std::string suffix = "-halvane-bench-" + std::to_string(::getpid());
    vcf::ChannelNames::Instance().SetSuffix(suffix.c_str());
}

moMediaRecord Video(uint32_t pixels, int rowBytes) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, kWidth);
    f.SetInt32(kMoHeight, kHeight);
    f.SetInt32(kMoColourSpace, static_cast<int>(pixels));
    f.SetInt32(kMoBytesPerRow, rowBytes);
    f.SetFloat(kMoFPS, 30.0f);
    return f;
}

std::vector<uint8_t> Picture(size_t size) {
    std::vector<uint8_t> p(size);
    for (size_t i = 0; i < size; ++i)
        p[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    return p;
}

void WriteVideo(benchmark::State& state, uint32_t pixels, int bytesPerPixel) {
    UseOwnNames();
    SharedMemoryMediaWriter writer("*");
    const int rowBytes = kWidth * bytesPerPixel;
    if (writer.SetVideoFormat(Video(pixels, rowBytes)) != 0) state.SkipWithError("no channels");
    const std::vector<uint8_t> frame = Picture(static_cast<size_t>(rowBytes) * kHeight);
    long long time = 0;
    // Every slot of the ring once, so that page faults of a new channel stay out.
    for (int i = 0; i < 15; ++i, time += 100)
        writer.WriteVideo(frame.data(), time, static_cast<uint32_t>(frame.size()));
    for (auto _ : state) {
        writer.WriteVideo(frame.data(), time, static_cast<uint32_t>(frame.size()));
        time += 100;
    }
    if (writer.Error() != 0) state.SkipWithError("the writer failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_WriteVideo2vuy(benchmark::State& state) {
    WriteVideo(state, z4CC("2vuy"), 2);
}
void BM_WriteVideoRGB32(benchmark::State& state) {
    WriteVideo(state, z4CC("rgb "), 4);
}

// The least any writer of a 2vuy frame does: one copy of its bytes, into 15
// slots in turn as the ring does.
void BM_PlainCopy2vuy(benchmark::State& state) {
    const std::vector<uint8_t> frame = Picture(static_cast<size_t>(kWidth) * 2 * kHeight);
    std::vector<std::vector<uint8_t>> slots(15, std::vector<uint8_t>(frame.size(), 1));
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(slots[next].data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(slots[next].data());
        next = (next + 1) % slots.size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// The peer: libswscale converting the same BGRA frame to UYVY 4:2:2.
void BM_SwscaleBGRAToUYVY(benchmark::State& state) {
    const std::vector<uint8_t> frame = Picture(static_cast<size_t>(kWidth) * 4 * kHeight);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * 2 * kHeight);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight,
                                         AV_PIX_FMT_UYVY422, SWS_POINT, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("no scaler");
        return;
    }
    const uint8_t* source[] = {frame.data()};
    const int sourceStride[] = {kWidth * 4};
    uint8_t* destination[] = {out.data()};
    const int destinationStride[] = {kWidth * 2};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, kHeight, destination, destinationStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_WriteAudioBlock(benchmark::State& state) {
    UseOwnNames();
    SharedMemoryMediaWriter writer("*");
    moMediaRecord audio(static_cast<int>(kMoAudio));
    audio.SetInt32(kMoSampleRate, 48000);
    audio.SetInt32(kMoChannels, 2);
    audio.SetInt32(kMoBitsPerSample, 16);
    writer.SetVideoFormat(Video(z4CC("2vuy"), kWidth * 2));
    writer.SetAudioFormat(audio);
    const std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * 2 * kHeight);
    writer.WriteVideo(frame.data(), 0, static_cast<uint32_t>(frame.size())); // audio follows video
    const std::vector<uint8_t> block = Picture(1600 * 4);
    long long position = 0;
    for (auto _ : state) {
        writer.WriteAudio(block.data(), position, static_cast<uint32_t>(block.size()), 1600);
        position += 1600;
    }
    if (writer.Error() != 0) state.SkipWithError("the writer failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size()));
}

} // namespace

BENCHMARK(BM_WriteVideo2vuy);
BENCHMARK(BM_PlainCopy2vuy);
BENCHMARK(BM_WriteVideoRGB32);
BENCHMARK(BM_SwscaleBGRAToUYVY);
BENCHMARK(BM_WriteAudioBlock);
