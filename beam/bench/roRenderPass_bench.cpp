// A render pass at 1080p: four layers, each a source copying its decoded
// 1920 x 1080 picture into its render buffer, blended onto the device by the
// default mixer. Measured as time per pass, then as a display ticking at
// 30 Hz on the system clock for 10 s: how late each pass ends after its tick
// was due, and how many ticks were skipped.
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bTheaterShow.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moSystemClock.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roRenderPlug.h"
#include "roRenderSession.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLayers = 4;

moMediaRecord Picture() {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, kWidth);
    f.SetInt32(kMoHeight, kHeight);
    f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
    f.SetBytesPerRowBasedOnFormat();
    return f;
}

// Copies its decoded picture into its buffer at every pass.
class FrameSource : public roRenderer {
public:
    static inline bool s_drawing = true;

    explicit FrameSource(unsigned char seed) : m_format(Picture()) {
        m_frame.resize(static_cast<size_t>(m_format.BytesPerRow()) * kHeight);
        for (size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = static_cast<unsigned char>(i * 7 + seed);
    }
    int ClassID() override { return static_cast<int>(z4CC("Bsrc")); }
    int OutputFormat(moMediaRecord& out, int) override {
        out = m_format;
        return 0;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int outCount, ro_render_settings&) override {
        for (int o = 0; o < outCount && s_drawing; ++o) {
            roBuffer* b = outputs[o].buffer;
            unsigned char* to = b->Lock();
            if (to) std::memcpy(to, m_frame.data(), std::min<size_t>(m_frame.size(), b->AllocatedSize()));
            b->Unlock();
        }
        return 0;
    }

private:
    moMediaRecord m_format;
    std::vector<unsigned char> m_frame;
};

// Blends each input over the output at three quarters.
class BlendMixer : public roRenderer {
public:
    int ClassID() override { return static_cast<int>(z4CC("Bmix")); }
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings&) override {
        if (outCount < 1 || !FrameSource::s_drawing) return 0;
        roBuffer* out = outputs[0].buffer;
        unsigned char* to = out->Lock();
        const size_t size = out->AllocatedSize();
        for (int i = 0; i < inCount && to; ++i) {
            const unsigned char* from = inputs[i].buffer->LockForReading();
            const size_t n = std::min(size, static_cast<size_t>(inputs[i].buffer->AllocatedSize()));
            for (size_t k = 0; k < n; ++k)
                to[k] = static_cast<unsigned char>((from[k] * 192 + to[k] * 64) >> 8);
            inputs[i].buffer->UnlockForReading();
        }
        out->Unlock();
        return 0;
    }
};

// Keeps the picture in memory and notes, for each pass, its tick and how
// long after the tick was due the pass ended.
class BenchDevice : public roOutputDevice {
public:
    BenchDevice() {
        Copy(Picture(), true, true);
        SetSampleCount(1);
        allocate_system_memory(BytesPerRow() * kHeight);
    }
    ~BenchDevice() override { m_mixer->Release(); }
    roRenderer* DefaultMixerRenderer() override { return m_mixer; }
    void EndUse(bool) override {
        const long long now = zTime::MicroNow();
        std::lock_guard<std::mutex> hold(m_mutex);
        m_ticks.push_back(m_currentUse.tick);
        m_lateness.push_back(now - m_currentUse.scheduled_time);
    }
    void take(std::vector<long long>& ticks, std::vector<long long>& lateness) {
        std::lock_guard<std::mutex> hold(m_mutex);
        ticks.swap(m_ticks);
        lateness.swap(m_lateness);
    }

private:
    BlendMixer* m_mixer = new BlendMixer;
    std::mutex m_mutex;
    std::vector<long long> m_ticks, m_lateness;
};

struct Show {
    roTheater theater{1000000};
    roRendererList renderers;
    roBufferGroup* group = new roBufferGroup;
    BenchDevice* device = new BenchDevice;

    Show() {
        theater.LockWrite();
        for (int l = 1; l <= kLayers; ++l) {
            renderers.InstallRenderer(new FrameSource(static_cast<unsigned char>(l)), l, 0, false);
            int layer = 0, channel = 0, media = 0;
            theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layer);
            theater.AddEvent(kRoEventGroup, layer, &channel);
            theater.AddEvent(kRoEventMedia, channel, &media, l);
        }
        theater.UnlockWrite();
    }
    ~Show() {
        renderers.RemoveAndDeleteAll();
        device->Release();
        group->Release();
    }
};

struct OwnAssets {
    bAssetManager assets{nullptr};
};

// The document's show over the bench theater, playing the bench renderers.
class BenchShow : private OwnAssets, public bTheaterShow {
public:
    explicit BenchShow(Show& show) : bTheaterShow(assets, nullptr, show.theater), m_show(show) {}
    roRendererList& RendererList() override { return m_show.renderers; }

private:
    Show& m_show;
};

// Argument 0: the engine's own work alone, the renderers drawing nothing.
void BM_RenderPass1080p4Layers(benchmark::State& state) {
    FrameSource::s_drawing = state.range(0) != 0;
    Show show;
    roRenderSession session(*show.group, *show.device, show.theater, show.renderers, nullptr, 0);
    mo_time_rec tick{};
    tick.flags = kmoTickRender | kmoTickPresent;
    for (auto _ : state) {
        ++tick.tick;
        tick.media_time += 33333;
        session.SetTime(tick);
        benchmark::DoNotOptimize(session.PrepareAndRender(0, 0));
    }
    state.counters["passes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(kLayers) *
                            show.device->BytesPerRow() * kHeight);
}
BENCHMARK(BM_RenderPass1080p4Layers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Display1080p30For10s(benchmark::State& state) {
    FrameSource::s_drawing = true;
    for (auto _ : state) {
        Show show;
        auto* clock = new moSystemClock(30.0);
        BenchShow theaterShow(show);
        {
            bMediaDisplay display;
            display.Initalize(show.group, show.device, nullptr, nullptr, &theaterShow, clock, nullptr,
                              nullptr, 0);
            display.StartTicking(4, "video ticker", true);
            clock->StartTicking(0, nullptr, 4);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            clock->StopTicking();
            display.StopTicking();
        }
        clock->Release();
        std::vector<long long> ticks, lateness;
        show.device->take(ticks, lateness);
        long long skipped = 0;
        for (size_t i = 1; i < ticks.size(); ++i)
            skipped += ticks[i] - ticks[i - 1] - 1;
        std::vector<long long> sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        double mean = 0;
        for (long long l : lateness)
            mean += static_cast<double>(l);
        mean /= std::max<size_t>(1, lateness.size());
        const auto at = [&](double q) {
            return sorted.empty()
                       ? 0.0
                       : static_cast<double>(
                             sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))]);
        };
        long long overPeriod = 0;
        for (long long l : lateness)
            overPeriod += l > 33333 ? 1 : 0;
        state.counters["passes"] = static_cast<double>(ticks.size());
        state.counters["ticks"] = ticks.empty() ? 0.0 : static_cast<double>(ticks.back() - ticks.front() + 1);
        state.counters["skipped_ticks"] = static_cast<double>(skipped);
        state.counters["late_mean_ms"] = mean / 1000.0;
        state.counters["late_p50_ms"] = at(0.5) / 1000.0;
        state.counters["late_p99_ms"] = at(0.99) / 1000.0;
        state.counters["late_max_ms"] = at(1.0) / 1000.0;
        state.counters["passes_over_a_tick"] = static_cast<double>(overPeriod);
    }
}
BENCHMARK(BM_Display1080p30For10s)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
