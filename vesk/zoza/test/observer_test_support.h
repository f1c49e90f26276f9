#pragma once

// Observers and handlers for tests: an observer that keeps a copy of every
// message it is given, a handler that counts its wake-up calls, and a record
// that reports its own deletion.

#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace observer_test {

constexpr std::chrono::seconds kPatience(20);

struct Delivery {
    unsigned int what;
    std::unique_ptr<zRecord> message; // a copy of what was delivered
    bool hadChild0;
    bool hadChild1;
    std::thread::id thread;
};

// Keeps a copy of every delivered message; can run a hook inside delivery.
class RecordingObserver : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) override {
        if (hook) hook(what, message);
        std::lock_guard<std::mutex> hold(mutex);
        deliveries.push_back(Delivery{what, std::make_unique<zRecord>(*message), child0 != nullptr,
                                      child1 != nullptr, std::this_thread::get_id()});
        changed.notify_all();
    }

    size_t count() {
        std::lock_guard<std::mutex> hold(mutex);
        return deliveries.size();
    }
    // Waits until at least n messages arrived; false on time-out.
    bool wait_for(size_t n) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, kPatience, [&] { return deliveries.size() >= n; });
    }
    // The 'what' values delivered, in order.
    std::vector<unsigned int> whats() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<unsigned int> out;
        for (auto& d : deliveries)
            out.push_back(d.what);
        return out;
    }
    // The int32 values of one variable of the delivered messages (-1 when absent).
    std::vector<int> values(unsigned int id) {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<int> out;
        for (auto& d : deliveries)
            out.push_back(d.message->AsInt32(id, -1));
        return out;
    }

    std::function<void(unsigned int, zRecord*)> hook;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Delivery> deliveries;
};

// A handler drained by hand (as the main-thread handler is): counts the
// wake-up calls instead of signalling a thread.
class CountingHandler : public zObserverHandler {
public:
    explicit CountingHandler(const char* name = "counting") : zObserverHandler(name) {}
    void SignalQueue() override { signals.fetch_add(1); }
    int drain() {
        int n = 0;
        while (ObserveOneMessage() == 0)
            ++n;
        return n;
    }
    std::atomic<int> signals{0};
};

// A record that counts its deletions.
class CountedRecord : public zRecord {
public:
    explicit CountedRecord(std::atomic<int>* deletions) : deletions(deletions) {}
    ~CountedRecord() override { deletions->fetch_add(1); }

private:
    std::atomic<int>* deletions;
};

} // namespace observer_test
