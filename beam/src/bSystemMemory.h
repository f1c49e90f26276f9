#pragma once

// The memory this process uses.
class bSystemMemory {
public:
    virtual ~bSystemMemory() = default;
    virtual int GetProcessMemoryUsagePercentage(float* percent) = 0;
    virtual int GetTotalAllowedProcessMemory(float* bytes) = 0;
    virtual int GetActiveProcessMemory(float* bytes) = 0;
};

class bSystemMemory_mac : public bSystemMemory {
public:
    static constexpr float kTotalAllowed = 3780000000.0f;
    // Active / total x 100; -1 when a measure failed.
    int GetProcessMemoryUsagePercentage(float* percent) override;
    // Always kTotalAllowed.
    int GetTotalAllowedProcessMemory(float* bytes) override;
    // The virtual size in bytes; -1 when it could not be read.
    int GetActiveProcessMemory(float* bytes) override;
};
