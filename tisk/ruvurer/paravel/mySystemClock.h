// The free-running clock each companion source steps its render manager by:
// a fixed rate on a tick thread of its own, each tick handed to the watchers.
#pragma once

#include "moClock.h"

class mySystemClockInternals;

class mySystemClock : public moClock {
public:
    static constexpr int kErrNotTicking = -1026;

    explicit mySystemClock(double rate);
    ~mySystemClock() override;

    int GetTime(mo_time_rec& tick) override;

    virtual int StartTicking(long long startTime, const char* name, char priority);
    virtual void ReStartTicking(long long startTime);
    virtual void StopTicking();
    virtual void SuspendTicking();
    virtual void ChangeRate(double rate);
    virtual void PauseMediaTime();
    virtual void RewindMediaTime(long long time);
    virtual double GetRate();

    bool IsTicking();
    int GetIntTickRate() const { return fIntTickRate; }
    void Debug_ToggleMediaTimeAdvancing();

    mySystemClock(const mySystemClock&) = delete;
    mySystemClock& operator=(const mySystemClock&) = delete;

private:
    int fIntTickRate;
    mySystemClockInternals* fInternals;
};
