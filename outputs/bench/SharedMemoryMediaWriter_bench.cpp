// Writing program frames and audio blocks into the shared-memory channels:
// 1080p frames copied ('2vuy') or converted ('rgb ') straight into a ring
// slot, beside a plain copy of the same bytes and libswscale's BGRA to UYVY
// conversion of the same frame, and 1,600-frame audio blocks; and the virtual
// camera's whole way for a 720p frame, from the program's read-back buffer to
// the picture standing in the ring, beside one copy of the same bytes.
#include <benchmark/benchmark.h>

#include "OutputTarget.h"
#include "SharedMemoryMediaWriter.h"
#include "VirtualCaptureOutputTarget.h"
#include "moMediaIDs.h"
#include "moStreamBuffer.h"
#include "vcfSharedMemory.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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
void CopyIntoSlots(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> frame = Picture(bytes);
    std::vector<std::vector<uint8_t>> slots(15, std::vector<uint8_t>(frame.size(), 1));
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(slots[next].data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(slots[next].data());
        next = (next + 1) % slots.size();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_PlainCopy2vuy(benchmark::State& state) {
    CopyIntoSlots(state, static_cast<size_t>(kWidth) * 2 * kHeight);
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

constexpr int kCameraWidth = 1280, kCameraHeight = 720;
constexpr size_t kCameraFrame = static_cast<size_t>(kCameraWidth) * 2 * kCameraHeight;

// Waits for the ring's write count to reach count without spinning, so that
// the process's processor time is the work of the way, not of the wait.
bool WaitForPictures(const vcf::SharedMemoryServer* ring, uint32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const uint32_t written = __atomic_load_n(
            reinterpret_cast<const uint32_t*>(ring->Address() + vcf::SharedMemoryServer::kSequence),
            __ATOMIC_ACQUIRE);
        if (written >= count) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// The virtual camera's part of a frame: handed over as the program's output
// consumer hands it (a pooled read-back buffer, not copied on the way), until
// the picture is published in the ring. Processor time of every thread.
void BM_VirtualCamera720p2vuy(benchmark::State& state) {
    UseOwnNames();
    auto* target = new VirtualCaptureOutputTarget(nullptr, "");
    zRecord preset("movie");
    auto* track = new zRecord("track");
    track->SetInt32(kMoType, static_cast<int>(kMoVideo));
    track->SetInt32(kMoWidth, kCameraWidth);
    track->SetInt32(kMoHeight, kCameraHeight);
    track->SetBool(kMoEnabled, true);
    preset.AddChild(track);
    target->ConfigureFromPreset(preset);
    zRecord destination, error;
    if (target->Connect("B", destination, error) != 0) state.SkipWithError("no connection");
    const moMediaRecord format = target->GetInputVideoFormat();
    moStreamBuffer readBack;
    if (readBack.Create(static_cast<unsigned>(kCameraFrame), nullptr) != 0) state.SkipWithError("no buffer");
    const std::vector<uint8_t> picture = Picture(kCameraFrame);
    std::memcpy(readBack.GetPointer(), picture.data(), picture.size());
    unsigned long long time = 0;
    uint32_t handed = 0;
    auto handOver = [&] {
        readBack.AddWritingRef(); // the consumer's reference, taken over by the wrapper
        auto* buffer = new StreamBufferWrapper(format, readBack);
        buffer->SetUInt64(OutputTarget::Buffer::kTime, time);
        target->VideoBufferProduced(buffer);
        buffer->Release();
        time += 100;
        ++handed;
    };
    handOver();
    std::unique_ptr<vcf::SharedMemoryServer> ring;
    const uint32_t slot = static_cast<uint32_t>(kCameraFrame) + 100;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ring && std::chrono::steady_clock::now() < deadline) {
        try {
            ring = std::make_unique<vcf::SharedMemoryServer>(
                vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kVideo), slot, false);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!ring || !WaitForPictures(ring.get(), handed)) {
        state.SkipWithError("no ring");
        target->Release();
        return;
    }
    // Every slot of the ring once, so that page faults of a new channel stay out.
    for (int i = 0; i < 15; ++i) {
        handOver();
        WaitForPictures(ring.get(), handed);
    }
    for (auto _ : state) {
        handOver();
        if (!WaitForPictures(ring.get(), handed)) {
            state.SkipWithError("a picture did not reach the ring");
            break;
        }
    }
    ring.reset();
    target->Release();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kCameraFrame));
}

// One copy of the same 720p frame into 15 slots in turn: what the camera's way
// is measured against.
void BM_PlainCopy720p2vuy(benchmark::State& state) {
    CopyIntoSlots(state, kCameraFrame);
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
BENCHMARK(BM_VirtualCamera720p2vuy)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainCopy720p2vuy)->MeasureProcessCPUTime();
