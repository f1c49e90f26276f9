// One 1080p30 input coded at three bit rates: the fan-out engine (three encoders over one shared
// lookahead) against three separate x264 encoders with the same settings running at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "Media/Filter/FanOut/FanoutX264Impl.h"

using namespace Orvelle;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 60;
constexpr int kRates[] = {6000, 3000, 1500};

const std::vector<std::vector<uint8_t>>& Frames() {
    static const auto frames = [] {
        std::vector<std::vector<uint8_t>> all;
        for (int n = 0; n < kFrames; ++n) {
            std::vector<uint8_t> f(size_t(kWidth) * kHeight * 3 / 2, 128);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    double v = 128 + 50 * std::sin((x + 4 * n) * 0.03) * std::cos((y - 3 * n) * 0.02) +
                               ((x ^ y) & 15);
                    const int sx = (n * 13) % (kWidth - 200), sy = (n * 7) % (kHeight - 200);
                    if (x >= sx && x < sx + 200 && y >= sy && y < sy + 200) v = 220 - ((x + y) & 31);
                    f[size_t(y) * kWidth + x] = uint8_t(v);
                }
            all.push_back(std::move(f));
        }
        return all;
    }();
    return frames;
}

x264_param_t Params(int kbps) {
    x264_param_t p;
    x264_param_default_preset(&p, "veryfast", nullptr);
    p.i_csp = X264_CSP_I420;
    p.i_width = kWidth;
    p.i_height = kHeight;
    p.i_fps_num = 30;
    p.i_fps_den = 1;
    p.i_timebase_num = 1;
    p.i_timebase_den = 30;
    p.i_threads = 2;
    p.i_bframe = 3;
    p.rc.i_lookahead = 30;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = kbps;
    p.i_log_level = X264_LOG_NONE;
    return p;
}

struct Sink : FanoutX264Callbacks {
    size_t bytes = 0;
    void WriteHeaders(unsigned int, x264_nal_t*, int, x264_param_t&) override {}
    int WriteNAL(unsigned int, x264_nal_t*, int, int size, x264_picture_t&) override {
        bytes += size_t(size);
        return 0;
    }
    void StreamComplete(unsigned int, float, float, float, float) override {}
};

struct Deleter {
    void operator()(FanoutX264* engine) const { engine->Release(); }
};
using Engine = std::unique_ptr<FanoutX264Impl, Deleter>;

Engine Encode(std::vector<x264_param_t> params, Sink& sink) {
    Engine engine(static_cast<FanoutX264Impl*>(FanoutX264::CreateInstance(PerformanceTuning{}, nullptr)));
    engine->RegisterCallback(sink);
    engine->OpenEncoders(unsigned(params.size()), params.data());
    for (const auto& frame : Frames()) {
        CVideoSample sample;
        sample.pixelData = frame.data();
        engine->EncodeFrame(sample);
    }
    engine->Flush();
    engine->Close();
    return engine;
}

void BM_FanOutThreeVariants(benchmark::State& state) {
    Frames();
    uint64_t hits = 0, stores = 0;
    for (auto _ : state) {
        Sink sink;
        auto engine = Encode({Params(kRates[0]), Params(kRates[1]), Params(kRates[2])}, sink);
        hits = engine->GetCounters().fetchHits;
        stores = engine->GetCounters().stores;
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.counters["fps"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shared_results"] = double(hits);
    state.counters["computed_results"] = double(stores);
}

void BM_ThreeSeparateEncoders(benchmark::State& state) {
    Frames();
    for (auto _ : state) {
        Sink sinks[3];
        std::vector<std::thread> threads;
        for (int v = 0; v < 3; ++v)
            threads.emplace_back([&, v] { Encode({Params(kRates[v])}, sinks[v]); });
        for (auto& t : threads)
            t.join();
        benchmark::DoNotOptimize(sinks[0].bytes);
    }
    state.counters["fps"] =
        benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_FanOutThreeVariants)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK(BM_ThreeSeparateEncoders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
