// Evaluating a show's timeline at 30 times a second of show time: a theater
// of 20 layers, each with one channel whose media events follow each other
// second by second, with looping actions. Reported as evaluations per second
// for 1,000 and 10,000 events.
#include "moClock.h"
#include "moMediaIDs.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "roTheaterPatron.h"

#include <benchmark/benchmark.h>

namespace {

constexpr long long kSecond = 1000000;
constexpr int kLayers = 20;

class BenchRenderer : public roRenderer {
public:
    long long Timescale() override { return 90000; }
    int ClassID() override { return static_cast<int>(z4CC("Tbch")); }
};

struct Show {
    roTheater theater{1000000};
    roRendererList renderers;
    long long length = 0;

    explicit Show(int events) {
        for (int source = 1; source <= kLayers; ++source)
            renderers.InstallRenderer(new BenchRenderer, source, 0, false);
        const int perChannel = (events - 2 * kLayers) / kLayers;
        length = perChannel * kSecond;
        theater.LockWrite();
        for (int l = 0; l < kLayers; ++l) {
            int layer = 0, channel = 0;
            theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layer);
            theater.AddEvent(kRoEventGroup, layer, &channel);
            for (int i = 0; i < perChannel; ++i) {
                int media = 0;
                const long long start = i * kSecond;
                theater.AddEvent(kRoEventMedia, channel, &media, 1 + l, start, start + kSecond);
                theater.StartAction(media, start, 10 * kSecond, 0x02);
            }
        }
        theater.UnlockWrite();
    }
    ~Show() { renderers.RemoveAndDeleteAll(); }
};

void BM_EvaluateTheater(benchmark::State& state) {
    Show show(static_cast<int>(state.range(0)));
    roTheaterPatron patron(show.theater, show.renderers, static_cast<int>(kMoVideo));
    roTheaterPatron::ro_tp_entry entries[256];
    long long frame = 0;
    int count = 0;
    for (auto _ : state) {
        mo_time_rec tick{};
        tick.media_time = (frame++ * kSecond / 30) % show.length;
        patron.SetCurrentTime(tick);
        show.theater.LockRead();
        patron.GetNextEvents(entries, 256, &count, 0, 0);
        show.theater.UnlockRead();
        benchmark::DoNotOptimize(entries[0]);
    }
    if (count != 3 * kLayers) state.SkipWithError("unexpected number of entries");
    state.SetItemsProcessed(state.iterations());
    state.counters["entries"] = count;
}
BENCHMARK(BM_EvaluateTheater)->Arg(1000)->Arg(10000);

} // namespace
