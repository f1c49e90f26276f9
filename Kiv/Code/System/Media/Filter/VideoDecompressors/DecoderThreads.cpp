#include "Media/Filter/VideoDecompressors/DecoderThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Orvelle::Kiv {

void RunOnThreads(int threads, int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    if (threads > count) threads = count;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<int> next{0};
    auto drain = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error&) {
            break; // fewer helpers: the items still all run
        }
    }
    drain();
    for (std::thread& helper : helpers)
        helper.join();
}

namespace {

// Helpers that sleep between jobs. A job is open from Run's start until the
// caller has found no item left; helpers join it only while it is open, and Run
// returns once every helper that joined has left.
class KeptThreads {
public:
    ~KeptThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& helper : helpers)
            helper.join();
    }

    // False when another job is running.
    bool Run(int threads, int count, const std::function<void(int)>& work) {
        if (running.exchange(true, std::memory_order_acquire)) return false;
        while (int(helpers.size()) < threads - 1) {
            try {
                helpers.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break; // fewer helpers: the items still all run
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &work;
            items = count;
            next.store(0, std::memory_order_relaxed);
            wanted = threads - 1;
            joined = 0;
            open = true;
            ++generation;
        }
        wake.notify_all();
        Drain(work, count);
        std::unique_lock<std::mutex> lock(mutex);
        open = false;
        left.wait(lock, [this] { return busy == 0; });
        job = nullptr;
        running.store(false, std::memory_order_release);
        return true;
    }

private:
    void Drain(const std::function<void(int)>& work, int count) {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    }

    void Serve() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || (generation != seen && open); });
            if (stopping) return;
            seen = generation;
            if (joined >= wanted) continue;
            ++joined;
            ++busy;
            const std::function<void(int)>* work = job;
            const int count = items;
            lock.unlock();
            Drain(*work, count);
            lock.lock();
            if (--busy == 0) left.notify_all();
        }
    }

    std::atomic<bool> running{false}; // one job at a time, a work item's own call among the others
    std::mutex mutex;
    std::condition_variable wake, left;
    std::vector<std::thread> helpers;
    const std::function<void(int)>* job = nullptr;
    int items = 0;
    std::atomic<int> next{0};
    int wanted = 0, joined = 0, busy = 0;
    bool open = false, stopping = false;
    uint64_t generation = 0;
};

KeptThreads& Kept() {
    static KeptThreads kept;
    return kept;
}

} // namespace

void RunOnKeptThreads(int threads, int count, const std::function<void(int)>& work) {
    if (count <= 0) return;
    if (threads > count) threads = count;
    if (threads <= 1 || !Kept().Run(threads, count, work)) RunOnThreads(threads, count, work);
}

} // namespace Orvelle::Kiv
