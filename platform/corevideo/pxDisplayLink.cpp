#include "corevideo/pxDisplayLink.h"

#include "corevideo/pxFormat.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>

struct pxDisplayLink {
    int64_t period = pxDefaultRefreshPeriod;
    pxDisplayLinkCallback callback = nullptr;
    void* context = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool running = false;
    bool stopping = false;
};

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC

void Run(pxDisplayLink* link) {
    pthread_setname_np(pthread_self(), "display link");
    std::unique_lock<std::mutex> hold(link->mutex);
    int64_t next = pxMonotonicNanoseconds() + link->period;
    for (;;) {
        const Clock::time_point deadline{std::chrono::nanoseconds(next)};
        link->wake.wait_until(hold, deadline, [link] { return link->stopping; });
        if (link->stopping) break;
        const int64_t refresh = next;
        pxDisplayLinkCallback callback = link->callback;
        void* context = link->context;
        hold.unlock();
        callback(link, refresh, refresh + link->period, context);
        hold.lock();
        // Skip the refreshes the callback overran.
        const int64_t now = pxMonotonicNanoseconds();
        next = refresh + link->period;
        if (next <= now) next += ((now - next) / link->period + 1) * link->period;
    }
}

// Ends the thread; the caller holds no lock.
void Join(pxDisplayLink* link) {
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (!link->thread.joinable()) return;
        ending = std::move(link->thread);
    }
    ending.join();
}

} // namespace

int64_t pxMonotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int pxDisplayLinkCreate(int64_t periodNanoseconds, pxDisplayLinkRef* out) {
    if (out == nullptr || periodNanoseconds < 0 || (periodNanoseconds > 0 && periodNanoseconds < 1000000))
        return pxErrInvalidArgument;
    auto* link = new pxDisplayLink();
    if (periodNanoseconds > 0) link->period = periodNanoseconds;
    *out = link;
    return pxOK;
}

void pxDisplayLinkRelease(pxDisplayLinkRef link) {
    if (link == nullptr) return;
    pxDisplayLinkStop(link);
    Join(link);
    delete link;
}

int pxDisplayLinkSetOutputCallback(pxDisplayLinkRef link, pxDisplayLinkCallback callback, void* context) {
    if (link == nullptr) return pxErrInvalidArgument;
    std::lock_guard<std::mutex> hold(link->mutex);
    if (link->running) return pxErrInvalidArgument;
    link->callback = callback;
    link->context = context;
    return pxOK;
}

int pxDisplayLinkStart(pxDisplayLinkRef link) {
    if (link == nullptr) return pxErrInvalidArgument;
    std::thread finished;
    {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (link->running) return pxOK;
        if (link->callback == nullptr) return pxErrInvalidArgument;
        if (link->thread.joinable()) {
            // Stopped from its own callback: it cannot wait for itself to end.
            if (link->thread.get_id() == std::this_thread::get_id()) return pxErrInvalidArgument;
            finished = std::move(link->thread);
        }
    }
    // A thread stopped from its callback may still be finishing; it sees its
    // stop before the flags are set again below.
    if (finished.joinable()) finished.join();
    std::lock_guard<std::mutex> hold(link->mutex);
    if (link->running) return pxOK;
    link->running = true;
    link->stopping = false;
    link->thread = std::thread(Run, link);
    return pxOK;
}

int pxDisplayLinkStop(pxDisplayLinkRef link) {
    if (link == nullptr) return pxErrInvalidArgument;
    bool fromCallback;
    {
        std::lock_guard<std::mutex> hold(link->mutex);
        if (!link->running) return pxOK;
        link->running = false;
        link->stopping = true;
        fromCallback = link->thread.get_id() == std::this_thread::get_id();
    }
    link->wake.notify_all();
    // The link's own thread cannot wait for itself: it ends after this call.
    if (!fromCallback) Join(link);
    return pxOK;
}

bool pxDisplayLinkIsRunning(pxDisplayLinkRef link) {
    if (link == nullptr) return false;
    std::lock_guard<std::mutex> hold(link->mutex);
    return link->running;
}

int64_t pxDisplayLinkGetPeriod(pxDisplayLinkRef link) {
    return link != nullptr ? link->period : 0;
}
