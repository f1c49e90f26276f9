// Mixing 16 stereo layers at 48 kHz, one tick (1,600 frames) per iteration, gains
// ramping, reported as a multiple of real time ("x_realtime"):
//   Vector:  the vector kernels (the mixer in use)
//   Plain:   the mixer's plain kernels
//   Scalar:  a plain scalar loop doing the same sums with the compiler's vectoriser
// for 16-bit sources into the 16-bit and the float programme buffer.
#include "roAudioMixer.h"
#include "roSSE2AudioMixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int kLayers = 16;
constexpr int kFrames = 48000 / 30;

struct Sources {
    std::vector<std::vector<short>> layers;
    Sources() : layers(kLayers, std::vector<short>(2 * kFrames)) {
        std::mt19937 random(3);
        std::uniform_int_distribution<int> sample(-4000, 4000);
        for (auto& layer : layers)
            for (auto& s : layer)
                s = static_cast<short>(sample(random));
    }
};

void Realtime(benchmark::State& state) {
    state.counters["x_realtime"] = benchmark::Counter(state.iterations() / 30.0, benchmark::Counter::kIsRate);
}

template <class Mixer> void To16(benchmark::State& state) {
    Sources sources;
    Mixer* mixer = new Mixer;
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        float l, r;
        for (int i = 0; i < kLayers; ++i)
            mixer->Mix16Stereoto16Stereo(sources.layers[i].data(), out.data(), kFrames, 0.5f, 0.8f, &l, &r);
        benchmark::DoNotOptimize(out.data());
    }
    mixer->Release();
    Realtime(state);
}

template <class Mixer> void ToFloat(benchmark::State& state) {
    Sources sources;
    Mixer* mixer = new Mixer;
    std::vector<float> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        float l, r;
        for (int i = 0; i < kLayers; ++i)
            mixer->MixInt16StereotoFloatStereo(sources.layers[i].data(), out.data(), kFrames, 0.5f, 0.8f, &l,
                                               &r);
        benchmark::DoNotOptimize(out.data());
    }
    mixer->Release();
    Realtime(state);
}

// The same sums as a plain loop over samples, gain ramping per frame, no peaks.
void ScalarTo16(benchmark::State& state) {
    Sources sources;
    std::vector<short> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        for (int i = 0; i < kLayers; ++i) {
            const short* in = sources.layers[i].data();
            const float step = (0.8f - 0.5f) / kFrames;
            for (int f = 0; f < kFrames; ++f) {
                const float g = 0.5f + step * f;
                for (int c = 0; c < 2; ++c) {
                    const float v = out[2 * f + c] + in[2 * f + c] * g;
                    out[2 * f + c] = static_cast<short>(std::clamp(v, -32767.0f, 32767.0f));
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    Realtime(state);
}

void ScalarToFloat(benchmark::State& state) {
    Sources sources;
    std::vector<float> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int i = 0; i < kLayers; ++i) {
            const short* in = sources.layers[i].data();
            const float step = (0.8f - 0.5f) / kFrames;
            for (int f = 0; f < kFrames; ++f) {
                const float g = (0.5f + step * f) / 32767.0f;
                out[2 * f] += in[2 * f] * g;
                out[2 * f + 1] += in[2 * f + 1] * g;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    Realtime(state);
}

BENCHMARK(To16<roSSE2AudioMixer>)->Name("Mix16To16/Vector");
BENCHMARK(To16<roAudioMixer>)->Name("Mix16To16/Plain");
BENCHMARK(ScalarTo16)->Name("Mix16To16/Scalar");
BENCHMARK(ToFloat<roSSE2AudioMixer>)->Name("Mix16ToFloat/Vector");
BENCHMARK(ToFloat<roAudioMixer>)->Name("Mix16ToFloat/Plain");
BENCHMARK(ScalarToFloat)->Name("Mix16ToFloat/Scalar");

} // namespace
