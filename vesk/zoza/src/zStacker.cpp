#include "zStacker.h"

#include <atomic>

namespace {
std::atomic<uint32_t> sStackAllocated{0};
std::atomic<uint32_t> sStackAllocCount{0};
std::atomic<uint32_t> sHeapAllocated{0};
std::atomic<uint32_t> sHeapAllocCount{0};
std::atomic<uint32_t> sHeapFreeCount{0};
std::atomic<uint32_t> sHeapReallocated{0};
std::atomic<uint32_t> sHeapReallocCount{0};
std::atomic<uint32_t> sStackWasted{0};
} // namespace

void zStackerDebugStats::Startup() {
    ResetStatistics();
}

void zStackerDebugStats::Shutdown() {}

void zStackerDebugStats::ResetStatistics() {
    for (auto* c : {&sStackAllocated, &sStackAllocCount, &sHeapAllocated, &sHeapAllocCount, &sHeapFreeCount,
                    &sHeapReallocated, &sHeapReallocCount, &sStackWasted})
        c->store(0);
}

void zStackerDebugStats::PrintStatistics() {}

void zStackerDebugStats::AllocateStack(unsigned int bytes) {
    sStackAllocated.fetch_add(bytes);
    sStackAllocCount.fetch_add(1);
}

void zStackerDebugStats::AllocateHeap(unsigned int bytes, unsigned int wastedStackBytes) {
    sHeapAllocated.fetch_add(bytes);
    sHeapAllocCount.fetch_add(1);
    sStackWasted.fetch_add(wastedStackBytes);
}

void zStackerDebugStats::FreeHeap() {
    sHeapFreeCount.fetch_add(1);
}

void zStackerDebugStats::ReallocateHeap(unsigned int bytes) {
    sHeapReallocated.fetch_add(bytes);
    sHeapReallocCount.fetch_add(1);
}

uint32_t zStackerDebugStats::TotalStackAllocated() {
    return sStackAllocated.load();
}
uint32_t zStackerDebugStats::TotalStackAllocCount() {
    return sStackAllocCount.load();
}
uint32_t zStackerDebugStats::TotalHeapAllocated() {
    return sHeapAllocated.load();
}
uint32_t zStackerDebugStats::TotalHeapAllocCount() {
    return sHeapAllocCount.load();
}
uint32_t zStackerDebugStats::TotalHeapFreeCount() {
    return sHeapFreeCount.load();
}
uint32_t zStackerDebugStats::TotalHeapReallocated() {
    return sHeapReallocated.load();
}
uint32_t zStackerDebugStats::TotalHeapReallocCount() {
    return sHeapReallocCount.load();
}
uint32_t zStackerDebugStats::TotalStackWasted() {
    return sStackWasted.load();
}
