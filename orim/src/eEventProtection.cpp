#include "eEventProtection.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<std::atomic<int>*> gProtector{nullptr};

std::mutex& boot_mutex() {
    static std::mutex m;
    return m;
}

// Made on first use too, so a pump that runs without the module boot still counts.
std::atomic<int>* protector() {
    std::atomic<int>* p = gProtector.load(std::memory_order_acquire);
    if (p) return p;
    std::lock_guard<std::mutex> hold(boot_mutex());
    p = gProtector.load(std::memory_order_relaxed);
    if (!p) {
        p = new std::atomic<int>(0);
        gProtector.store(p, std::memory_order_release);
    }
    return p;
}

} // namespace

void eEventProtection::Startup() {
    std::lock_guard<std::mutex> hold(boot_mutex());
    if (!gProtector.load(std::memory_order_relaxed))
        gProtector.store(new std::atomic<int>(0), std::memory_order_release);
}

void eEventProtection::Shutdown() {
    std::lock_guard<std::mutex> hold(boot_mutex());
    delete gProtector.exchange(nullptr, std::memory_order_acq_rel);
}

bool eEventProtection::Enter() {
    return protector()->fetch_add(1, std::memory_order_acq_rel) + 1 == 1;
}

void eEventProtection::Exit() {
    protector()->fetch_sub(1, std::memory_order_acq_rel);
}

int eEventProtection::Depth() {
    std::atomic<int>* p = gProtector.load(std::memory_order_acquire);
    return p ? p->load(std::memory_order_acquire) : 0;
}
