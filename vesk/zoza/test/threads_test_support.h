#pragma once

// Small tools for lock and thread tests: a thread that runs posted calls in
// order, a semaphore that counts its waiters, and condition waits.

#include "zSignal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace threads_test {

// From here on no thread of this process can be made: every new thread asks
// for a stack no machine can map. Only for a process of its own (a death test).
inline bool make_thread_creation_fail() {
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    bool set =
        pthread_attr_setstacksize(&huge, size_t(1) << 46) == 0 && pthread_setattr_default_np(&huge) == 0;
    pthread_attr_destroy(&huge);
    return set;
}

// Generous: only a broken lock waits this long.
constexpr std::chrono::seconds kPatience(20);

// Waits until `done()` is true; false when that never happened.
inline bool eventually(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

template <typename T> bool ready(std::future<T>& f) {
    return f.wait_for(kPatience) == std::future_status::ready;
}

// A thread of its own that runs posted calls one after the other, so a test
// can say which thread takes which lock.
class Actor {
public:
    Actor()
        : worker([this] {
              run();
              finished.set_value();
          }) {}
    ~Actor() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            stopping = true;
        }
        cond.notify_all();
        if (finishedFuture.wait_for(kPatience) != std::future_status::ready) {
            // Stuck in a lock call that never returns: the test has already
            // failed; end here instead of hanging.
            std::fprintf(stderr, "a test thread never came back; aborting\n");
            std::abort();
        }
        worker.join();
    }

    template <typename F> auto post(F f) -> std::future<decltype(f())> {
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        {
            std::lock_guard<std::mutex> hold(mutex);
            queue.push_back([task] { (*task)(); });
        }
        cond.notify_all();
        return result;
    }

private:
    void run() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> hold(mutex);
                cond.wait(hold, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) return;
                next = std::move(queue.front());
                queue.pop_front();
            }
            next();
        }
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    std::promise<void> finished;
    std::future<void> finishedFuture = finished.get_future();
    std::thread worker;
};

// A real semaphore that reports how many threads have gone to sleep on it, so
// a test knows for certain that a lock call is waiting.
class CountingSignal : public zSignal {
public:
    CountingSignal() : inner(zSignal::Factory()) {}
    ~CountingSignal() override { delete inner; }

    void Wait() override {
        waits.fetch_add(1);
        inner->Wait();
    }
    int Wait(long long micros) override {
        waits.fetch_add(1);
        return inner->Wait(micros);
    }
    void Signal() override {
        signals.fetch_add(1);
        inner->Signal();
    }

    std::atomic<int> waits{0};
    std::atomic<int> signals{0};

private:
    zSignal* inner;
};

} // namespace threads_test
