// One 1080-line '2vuy' frame from a card's callback into a render buffer
// (copied out of the callback, queued to the input's thread, copied into a
// buffer of the group and handed to the renderer), against one plain memcpy
// of the same frame in the same run.
#include "dlDeckLinkAPI.h"
#include "dlSimulator.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roInletta.h"
#include "roInlettaRenderers.h"
#include "zBoot.h"
#include "zRecord.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRowBytes = kWidth * 2;

void BM_CardFrameToBuffer(benchmark::State& state) {
    static const bool booted = (zBoot::Startup(), true);
    (void)booted;
    const dlSimulatedMode mode{"1080p25", kWidth, kHeight, 1000, 25000, dlFourCC("Hp25")};
    dlSimulator_RemoveAll();
    dlSimulator_AddDevice("Bench", &mode, 1, 0);
    auto* group = new roBufferGroup2;
    {
        roInletta input;
        roInlettaVideoRenderer* video = input.CreateVideoRenderer(*group, nullptr, "Bench_1");
        zRecord configuration;
        configuration.SetCString("usn", "Bench_1");
        configuration.SetCString("format", "HD 1080p25");
        input.Configuration().Copy(configuration, true, false);
        if (input.Open(configuration) != 0) {
            state.SkipWithError("the simulated card did not open");
        } else {
            std::vector<uint8_t> frame(size_t(kRowBytes) * kHeight, 0x5A);
            roBuffer2* last = nullptr;
            for (auto _ : state) {
                dlSimulator_Feed("Bench", kWidth, kHeight, kRowBytes, frame.data(), nullptr, 0);
                // Until the input's thread has handed the renderer the new buffer.
                for (;;) {
                    roBuffer2* buffer = nullptr;
                    video->Cue(&buffer, ro_renderer_params{0});
                    if (buffer != last && buffer && buffer->Width() == kWidth) {
                        if (last) last->Release();
                        last = buffer;
                        break;
                    }
                    if (buffer) buffer->Release();
                    std::this_thread::yield();
                }
            }
            benchmark::DoNotOptimize(last->GetStorage()[0]);
            if (last) last->Release();
            input.Close();
        }
        video->Release();
    }
    group->Release();
    dlSimulator_RemoveAll();
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kRowBytes * kHeight);
}
BENCHMARK(BM_CardFrameToBuffer)->UseRealTime();

void BM_PlainFrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kRowBytes) * kHeight, 0x5A), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kRowBytes * kHeight);
}
BENCHMARK(BM_PlainFrameMemcpy);

} // namespace
