// One cue's worth of sound (1/30 s of 44.1 kHz stereo 16-bit) in and out of
// the plug-in ring, against the same through a std::deque in the same run.
#include "roPluginRingBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

constexpr unsigned kCue = 5880;
constexpr unsigned kRing = 1940400;

// Writes one cue, seeks back to a place behind the newest sound and reads a
// cue there without consuming, as the audio renderer does.
void BM_RingCue(benchmark::State& state) {
    roPluginRingBuffer ring(kRing, true);
    std::vector<unsigned char> in(kCue, 1), out(kCue);
    unsigned written = 0;
    for (auto _ : state) {
        if (ring.AvailableSpace() < kCue) ring.SeekRelative(kCue);
        ring.Write(in.data(), kCue);
        written += kCue;
        ring.Seek((written + kRing - 3 * kCue) % kRing);
        ring.Read(out.data(), kCue);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kCue * 2);
}
BENCHMARK(BM_RingCue);

void BM_DequeCue(benchmark::State& state) {
    std::deque<unsigned char> queue(kRing - kCue, 0);
    std::vector<unsigned char> in(kCue, 1), out(kCue);
    for (auto _ : state) {
        queue.erase(queue.begin(), queue.begin() + kCue);
        queue.insert(queue.end(), in.begin(), in.end());
        const auto from = queue.end() - 3 * kCue;
        std::copy(from, from + kCue, out.begin());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * kCue * 2);
}
BENCHMARK(BM_DequeCue);

} // namespace
