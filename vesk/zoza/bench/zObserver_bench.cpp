#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kMessages = 100000;
constexpr unsigned int kWhat = zRecord::kWhatID;
constexpr unsigned int kSeq = z4CC("seq_");

// Counts deliveries and wakes the waiting poster when a target is reached.
class CountingObserver : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord*, zRecord*, zRecord*) override {
        if (what == kLast) markers.fetch_add(1);
        if (delivered.fetch_add(1) + 1 == target.load() || what == kLast) {
            std::lock_guard<std::mutex> hold(mutex);
            done.notify_all();
        }
    }
    void expect(long n) {
        delivered = 0;
        target = n;
    }
    void wait() {
        std::unique_lock<std::mutex> hold(mutex);
        done.wait(hold, [&] { return delivered.load() >= target.load(); });
    }
    // Waits until the n-th marker message has arrived.
    void wait_marker(long n) {
        std::unique_lock<std::mutex> hold(mutex);
        done.wait(hold, [&] { return markers.load() >= n; });
    }
    static constexpr unsigned int kLast = 2;
    std::atomic<long> markers{0};
    std::atomic<long> delivered{0};
    std::atomic<long> target{0};
    std::mutex mutex;
    std::condition_variable done;
};

zRecord* message(int seq) {
    zRecord* m = new zRecord;
    m->SetInt32(kWhat, 1);
    m->SetInt32(kSeq, seq);
    return m;
}

// 100,000 messages from `posters` threads to one handler thread, timed from
// the first post to the last delivery.
void post_and_deliver(benchmark::State& state, int posters) {
    zObserverHandler handler("bench");
    CountingObserver observer;
    handler.AddObserver(&observer);
    handler.Run("bench handler");
    const int each = kMessages / posters;
    for (auto _ : state) {
        observer.expect(static_cast<long>(each) * posters);
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p)
            threads.emplace_back([&] {
                for (int i = 0; i < each; ++i)
                    zObserverHandler::PostNotification(observer.ObserverID(), message(i), 0);
            });
        for (auto& t : threads)
            t.join();
        observer.wait();
    }
    state.SetItemsProcessed(state.iterations() * each * posters);
    handler.Stop();
    handler.RemoveObserver(observer.ObserverID());
}

void BM_PostAndDeliver_OnePoster(benchmark::State& state) {
    post_and_deliver(state, 1);
}

void BM_PostAndDeliver_FourPosters(benchmark::State& state) {
    post_and_deliver(state, 4);
}

// Posts that all coalesce on 'what': most replace the last queued message.
// A plain marker message last shows when everything before it was handled.
void BM_PostCoalescing_OnePoster(benchmark::State& state) {
    zObserverHandler handler("bench");
    CountingObserver observer;
    handler.AddObserver(&observer);
    handler.Run("bench handler");
    long rounds = 0;
    long delivered = 0;
    for (auto _ : state) {
        long before = observer.delivered.load();
        for (int i = 0; i < kMessages; ++i)
            zObserverHandler::PostNotification(observer.ObserverID(), message(i), kWhat);
        zRecord* last = message(-1);
        last->SetInt32(kWhat, static_cast<int>(CountingObserver::kLast));
        zObserverHandler::PostNotification(observer.ObserverID(), last, 0);
        observer.wait_marker(++rounds);
        delivered += observer.delivered.load() - before;
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["delivered_per_round"] = static_cast<double>(delivered) / static_cast<double>(rounds);
    handler.Stop();
    handler.RemoveObserver(observer.ObserverID());
}

// The same traffic on one thread: post everything, then drain by hand.
void BM_PostThenDrain_SameThread(benchmark::State& state) {
    zObserverHandler handler("bench");
    CountingObserver observer;
    handler.AddObserver(&observer);
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i)
            zObserverHandler::PostNotification(observer.ObserverID(), message(i), 0);
        while (handler.ObserveOneMessage() == 0) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    handler.RemoveObserver(observer.ObserverID());
}

BENCHMARK(BM_PostAndDeliver_OnePoster)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostAndDeliver_FourPosters)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostCoalescing_OnePoster)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostThenDrain_SameThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
