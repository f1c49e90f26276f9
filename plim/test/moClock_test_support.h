// Shared by the clock tests: a log of ticks that can hold the delivering
// thread at chosen ticks until the test lets it go.
#pragma once

#include "moClock.h"
#include "zTime.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

namespace clock_test {

// Generous: only a broken clock or watcher ever waits this long.
constexpr auto kPatience = std::chrono::seconds(20);

inline std::string current_thread_name() {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

inline mo_time_rec make_tick(long long index) {
    mo_time_rec tick{};
    tick.real_time = 1000 * index;
    tick.media_time = 2000 * index;
    tick.tick = index;
    tick.scheduled_time = 3000 * index;
    tick.clock_id = 77;
    tick.warped_time = 4000.0 * index;
    tick.flags = kmoTickRender | kmoTickPresent;
    return tick;
}

class TickLog {
public:
    // The thread that records tick `index` waits in Record until ReleaseHeld.
    void HoldAt(long long index) {
        std::lock_guard<std::mutex> lock(mutex);
        holds.insert(index);
    }

    // Called on the delivering thread.
    void Record(const mo_time_rec& tick) {
        std::unique_lock<std::mutex> lock(mutex);
        ticks.push_back(tick);
        arrivals.push_back(zTime::MicroNow());
        threadNames.push_back(current_thread_name());
        if (holds.erase(tick.tick)) {
            held = tick.tick;
            changed.notify_all();
            changed.wait(lock, [&] { return held != tick.tick; });
        }
        changed.notify_all();
    }

    // Waits until a thread is held at `index`.
    bool WaitHeld(long long index) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return held == index; });
    }

    void ReleaseHeld() {
        std::lock_guard<std::mutex> lock(mutex);
        held = -1;
        changed.notify_all();
    }

    // Waits until at least `count` ticks were recorded.
    bool WaitCount(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return ticks.size() >= count; });
    }

    // Waits until a tick with index `index` was recorded.
    bool WaitTick(long long index) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [&] {
            for (const mo_time_rec& t : ticks)
                if (t.tick == index) return true;
            return false;
        });
    }

    std::vector<mo_time_rec> Ticks() {
        std::lock_guard<std::mutex> lock(mutex);
        return ticks;
    }

    std::vector<long long> Indexes() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<long long> out;
        for (const mo_time_rec& t : ticks)
            out.push_back(t.tick);
        return out;
    }

    // When each tick was recorded, on the zTime::MicroNow clock.
    std::vector<long long> Arrivals() {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }

    std::vector<std::string> ThreadNames() {
        std::lock_guard<std::mutex> lock(mutex);
        return threadNames;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<mo_time_rec> ticks;
    std::vector<long long> arrivals;
    std::vector<std::string> threadNames;
    std::set<long long> holds;
    long long held = -1;
};

} // namespace clock_test
