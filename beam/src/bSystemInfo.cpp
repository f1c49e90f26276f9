#include "bSystemInfo.h"

#include "bCPUTime.h"
#include "bSystemMemory.h"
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
