#pragma once

class zString;

// The processor load since the previous question.
class bCPUTime {
public:
    virtual ~bCPUTime() = default;
    // 0 and the load in percent, or -22 for a null pointer.
    virtual int GetLoadPercentage(float* percent) = 0;
};

class bCPUTime_mac : public bCPUTime {
public:
    // The first answer is the load since boot; each later one the load since
    // the answer before.
    int GetLoadPercentage(float* percent) override;

private:
    unsigned long long fUser = 0;
    unsigned long long fSystem = 0;
    unsigned long long fIdle = 0;
};

// This process's share of the machine's processors since the previous
// question (since construction for the first): its processor time over the
// wall time of every processor, so 100 means all of them busy with it.
class bProcessCPUTime : public bCPUTime {
public:
    bProcessCPUTime();
    int GetLoadPercentage(float* percent) override;
    // The share for the measured times in nanoseconds, from 0 to 100; 0 when no time passed.
    static float Share(long long cpuNanoseconds, long long wallNanoseconds, int processors);

private:
    long long fCPU = 0;
    long long fWall = 0;
};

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

class jigManager;

// Questions about the machine.
class bSystemInfo {
public:
    static void Startup();
    // Forgets the cached hardware address.
    static void Shutdown();
    // Whether the graphics meet the program's minimum: 0, else a negative
    // code with message set to the localised reason (the other text and the
    // plug-in manager are not used).
    static int MeetsMinimum(zString& message, const zString& other, jigManager* plugins);
    // The reason's localisation key for the render engine's verdict (null
    // for none) and the code to answer.
    static int MinimumVerdict(int engineCode, const char** textKey);
    // 1 to 4: 4 above 1000 MHz with more than one processor, 3 above 666 MHz,
    // else 2; 1 without a vector unit.
    static int GetPerformance();
    // The rating from the facts (frequency in MHz, processors, vector unit).
    static int PerformanceFor(double mhz, int processors, bool vectorUnit);
    // The processor's highest frequency in whole MHz and 0; 0 MHz and -28
    // when the system does not tell it.
    static int GetCPUMhz(int* mhz);
    // The hardware address of the primary Ethernet interface, 12 lower-case
    // hexadecimal digits, or "no-mac-addr" (tried again on the next call).
    static const char* GetHardwareMACAddress();
    static const char* GenerateUniqueID(zString& out);
    // New measuring objects, owned by the caller.
    static bCPUTime* CreateTimeObject();
    static bCPUTime* CreateProcessTimeObject();
    static bSystemMemory* CreateMemoryObject();
};
