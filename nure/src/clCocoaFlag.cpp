#include "clCocoaFlag.h"

std::atomic<bool> g_UseCocoa{true};

bool isUsingCocoaFramework() {
    return g_UseCocoa.load(std::memory_order_relaxed);
}

void setUseCocoaFramework(bool use) {
    g_UseCocoa.store(use, std::memory_order_relaxed);
}
