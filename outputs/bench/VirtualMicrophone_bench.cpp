// The virtual microphone's per-cycle work: one program audio record taken out
// of the shared-memory ring into the byte ring and one 1,470-frame IO cycle
// read out of it, beside a plain copy of the same bytes (the floor).
#include <benchmark/benchmark.h>

#include "AudioCircularBuffer.h"
#include "SharedMemoryMediaWriter.h"
#include "moMediaIDs.h"
#include "vcfMediaRecords.h"
#include "vcfReceiver.h"
#include "vcfSharedMemory.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCycleBytes = 1470 * 4;

void RingCycle(benchmark::State& state) {
    AudioCircularBuffer ring(2822400);
    ring.SetAllowOverwriting(false);
    std::vector<uint8_t> in(kCycleBytes, 3), out(kCycleBytes);
    for (auto _ : state) {
        ring.WriteData(in.data(), in.size());
        ring.ReadData(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCycleBytes);
}
BENCHMARK(RingCycle);

void PlainCopyCycle(benchmark::State& state) {
    std::vector<uint8_t> in(kCycleBytes, 3), middle(kCycleBytes), out(kCycleBytes);
    for (auto _ : state) {
        std::memcpy(middle.data(), in.data(), in.size());
        benchmark::ClobberMemory();
        std::memcpy(out.data(), middle.data(), middle.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCycleBytes);
}
BENCHMARK(PlainCopyCycle);

// A record written by the application's writer, taken by the reading end into the ring.
struct IntoRing : vcf::IData {
    AudioCircularBuffer* ring;
    int Set(const uint8_t* bytes, int length) override {
        const int32_t format = static_cast<int32_t>(vcf::GetU32(bytes + 44));
        ring->WriteData(bytes + 72 + format, vcf::GetU32(bytes + 60));
        return length;
    }
    int Get(uint8_t*, int) override { return -1; }
};

void TakeRecord(benchmark::State& state) {
    vcf::ChannelNames::Instance().SetSuffix(("-halvane-mic-bench-" + std::to_string(::getpid())).c_str());
    SharedMemoryMediaWriter writer("*");
    moMediaRecord video(static_cast<int>(kMoVideo));
    video.SetInt32(kMoWidth, 16);
    video.SetInt32(kMoHeight, 4);
    video.SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
    video.SetInt32(kMoBytesPerRow, 32);
    video.SetFloat(kMoFPS, 30.0f);
    writer.SetVideoFormat(video);
    std::vector<uint8_t> image(128, 0x80);
    writer.WriteVideo(image.data(), 100, 128);
    moMediaRecord audio(static_cast<int>(kMoAudio));
    audio.SetInt32(kMoSampleRate, 44100);
    audio.SetInt32(kMoChannels, 2);
    audio.SetInt32(kMoBitsPerSample, 16);
    writer.SetAudioFormat(audio);
    vcf::SharedMemoryClient client(vcf::ChannelNames::Instance().Name(vcf::ChannelNames::kAudio),
                                   vcf::SharedMemoryClient::AudioChannelSize(44100 * 4));
    AudioCircularBuffer ring(2822400);
    IntoRing into;
    into.ring = &ring;
    std::vector<uint8_t> samples(kCycleBytes, 5), out(kCycleBytes);
    int64_t position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writer.WriteAudio(samples.data(), position, kCycleBytes, 1470);
        position += 1470;
        state.ResumeTiming();
        client.Receive(into);
        ring.ReadData(out.data(), out.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kCycleBytes);
}
BENCHMARK(TakeRecord);

} // namespace

BENCHMARK_MAIN();
