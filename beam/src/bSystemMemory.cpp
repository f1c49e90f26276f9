#include "bSystemMemory.h"

#include "system/SysMachine.h"

#include <cstdio>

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
