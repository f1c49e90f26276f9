#include "bSystemInfo.h"

#include "ePatois.h"
#include "roPlatform.h"
#include "system/SysInfo.h"
#include "system/SysMachine.h"
#include "zIDGenerator.h"
#include "zString.h"

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

std::mutex gMACLock;
char gMAC[13] = {0};

} // namespace

int bCPUTime_mac::GetLoadPercentage(float* percent) {
    if (!percent) return -22;
    hsys::CpuTicks now;
    if (!hsys::ReadCpuTicks(&now)) {
        *percent = 0;
        return 0;
    }
    const unsigned long long user = now.user - fUser;
    const unsigned long long system = now.systemNice - fSystem;
    const unsigned long long idle = now.idle - fIdle;
    fUser = now.user;
    fSystem = now.systemNice;
    fIdle = now.idle;
    const unsigned long long total = user + system + idle;
    // No tick passed: nothing was measured, so no load.
    *percent = total ? float(double(user + system) / double(total) * 100.0) : 0.0f;
    return 0;
}

namespace {

long long clock_ns(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

} // namespace

bProcessCPUTime::bProcessCPUTime()
    : fCPU(clock_ns(CLOCK_PROCESS_CPUTIME_ID)), fWall(clock_ns(CLOCK_MONOTONIC)) {}

float bProcessCPUTime::Share(long long cpuNanoseconds, long long wallNanoseconds, int processors) {
    if (wallNanoseconds <= 0 || cpuNanoseconds <= 0) return 0.0f;
    const double share =
        double(cpuNanoseconds) / (double(wallNanoseconds) * double(processors < 1 ? 1 : processors));
    return float(std::min(share, 1.0) * 100.0);
}

int bProcessCPUTime::GetLoadPercentage(float* percent) {
    if (!percent) return -22;
    const long long cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID), wall = clock_ns(CLOCK_MONOTONIC);
    *percent = Share(cpu - fCPU, wall - fWall, hsys::ProcessorCount());
    fCPU = cpu;
    fWall = wall;
    return 0;
}

int bSystemMemory_mac::GetActiveProcessMemory(float* bytes) {
    double size = 0;
    if (!hsys::ProcessVirtualBytes(&size)) {
        std::printf("Kernel returned error during memory usage query\n");
        return -1;
    }
    if (bytes) *bytes = float(size);
    return 0;
}

int bSystemMemory_mac::GetTotalAllowedProcessMemory(float* bytes) {
    if (bytes) *bytes = kTotalAllowed;
    return 0;
}

int bSystemMemory_mac::GetProcessMemoryUsagePercentage(float* percent) {
    float active = 0, total = 0;
    if (GetActiveProcessMemory(&active) != 0 || GetTotalAllowedProcessMemory(&total) != 0 || total <= 0)
        return -1;
    if (percent) *percent = active / total * 100.0f;
    return 0;
}

void bSystemInfo::Startup() {}

void bSystemInfo::Shutdown() {
    std::lock_guard<std::mutex> hold(gMACLock);
    gMAC[0] = 0;
}

int bSystemInfo::PerformanceFor(double mhz, int processors, bool vectorUnit) {
    if (!vectorUnit) return 1;
    if (mhz > 1000 && processors > 1) return 4;
    if (mhz > 666) return 3;
    return 2;
}

int bSystemInfo::MinimumVerdict(int engineCode, const char** textKey) {
    const char* key = nullptr;
    switch (engineCode) {
    case -55:
        key = "startup_no_videocard_qe";
        break;
    case -54:
    case -53:
    case -50:
        key = "startup_nooglfeat";
        break;
    case -51:
        key = "startup_no_qe";
        break;
    default:
        break;
    }
    if (textKey) *textKey = key;
    return engineCode;
}

int bSystemInfo::MeetsMinimum(zString& message, const zString&, jigManager*) {
    // Every system this runs on is newer than the oldest the program knew.
    const char* key = nullptr;
    const int result = MinimumVerdict(roPlatform::HasMinimum3DSystem(), &key);
    if (key) message = ePatois::Lookup(key);
    return result;
}

int bSystemInfo::GetPerformance() {
    return PerformanceFor(hsys::CpuMaxMHz(), hsys::ProcessorCount(),
                          (hsys::CpuFeatures() & hsys::kCpuSSE) != 0);
}

int bSystemInfo::GetCPUMhz(int* mhz) {
    const long rounded = std::lround(hsys::CpuMaxMHz());
    if (mhz) *mhz = rounded > 0 ? int(rounded) : 0;
    return rounded > 0 ? 0 : -28;
}

const char* bSystemInfo::GetHardwareMACAddress() {
    std::lock_guard<std::mutex> hold(gMACLock);
    if (!gMAC[0] && !hsys::ReadMACAddress("/sys/class/net", gMAC)) gMAC[0] = 0;
    return gMAC[0] ? gMAC : "no-mac-addr";
}

const char* bSystemInfo::GenerateUniqueID(zString& out) {
    return zIDGenerator::GenerateUUID(out);
}

bCPUTime* bSystemInfo::CreateTimeObject() {
    return new bCPUTime_mac();
}

bCPUTime* bSystemInfo::CreateProcessTimeObject() {
    return new bProcessCPUTime();
}

bSystemMemory* bSystemInfo::CreateMemoryObject() {
    return new bSystemMemory_mac();
}
