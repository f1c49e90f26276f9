#pragma once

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
