#include "bCPUTime.h"

#include "system/SysInfo.h"
#include "system/SysMachine.h"

#include <algorithm>
#include <ctime>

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
