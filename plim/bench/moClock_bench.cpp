// Clock accuracy: how late ticks reach watchers on their own threads, and how
// many ticks they skip, for a 30- and a 60-tick system clock over ten seconds.
#include "moClockWatcher.h"
#include "moSystemClock.h"
#include "zTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Notes, for each tick received, how long after its deadline it arrived.
class LatenessWatcher : public moClockWatcher {
public:
    LatenessWatcher() { lateness.reserve(4096); }
    ~LatenessWatcher() override { Stop(); }
    int ReceiveTime(const mo_time_rec& tick) override {
        const long long now = zTime::MicroNow();
        lateness.push_back(static_cast<double>(now - tick.scheduled_time));
        if (lastTick > 0 && tick.tick > lastTick + 1) skipped += tick.tick - lastTick - 1;
        if (lastTick == 0 && tick.tick > 1) skipped += tick.tick - 1;
        lastTick = tick.tick;
        return 0;
    }

    double Mean() const {
        if (lateness.empty()) return 0.0;
        double sum = 0.0;
        for (double v : lateness)
            sum += v;
        return sum / static_cast<double>(lateness.size());
    }
    double Percentile(double p) {
        if (lateness.empty()) return 0.0;
        std::vector<double> sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        size_t at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[std::min(at, sorted.size() - 1)];
    }

    // Touched only by the watcher's thread until it is stopped.
    std::vector<double> lateness;
    long long lastTick = 0;
    long long skipped = 0;
};

// Notes whether the tick thread got real-time scheduling.
class ObservedSystemClock : public moSystemClock {
public:
    explicit ObservedSystemClock(double rate) : moSystemClock(rate) {}
    ~ObservedSystemClock() override { StopTicking(); }
    void ProduceTime(const mo_time_rec& tick, bool queued) override {
        if (tick.tick == 1) realtime = sched_getscheduler(0) == SCHED_FIFO;
        produced = tick.tick;
        moSystemClock::ProduceTime(tick, queued);
    }
    std::atomic<bool> realtime{false};
    std::atomic<long long> produced{0};
};

void BM_SystemClockLateness(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    LatenessWatcher single;
    LatenessWatcher multiple;
    ObservedSystemClock* clock = nullptr;
    for (auto _ : state) {
        clock = new ObservedSystemClock(rate);
        clock->AddWatcher(&single);
        clock->AddWatcher(&multiple);
        single.Start(4, "video ticker", false);
        multiple.Start(2, "audio ticker", true);
        clock->StartTicking(0, "display clock", 1);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        clock->StopTicking();
        single.Stop();
        multiple.Stop();
    }
    state.counters["ticks"] = static_cast<double>(clock->produced.load());
    state.counters["realtime"] = clock->realtime ? 1 : 0;
    state.counters["single_mean_us"] = single.Mean();
    state.counters["single_p99_us"] = single.Percentile(0.99);
    state.counters["single_skipped"] = static_cast<double>(single.skipped);
    state.counters["multi_mean_us"] = multiple.Mean();
    state.counters["multi_p99_us"] = multiple.Percentile(0.99);
    state.counters["multi_skipped"] = static_cast<double>(multiple.skipped);
    clock->RemoveWatcher(&single);
    clock->RemoveWatcher(&multiple);
    clock->Release();
}

BENCHMARK(BM_SystemClockLateness)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
