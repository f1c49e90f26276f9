// The clock that drives the live system: a tick thread at a fixed rate.
#pragma once

#include "moClock.h"

class moSystemClockInternals;

// A thin front over the platform's tick thread. Ticks carry a media time that
// can be paused and rewound and a warped time that advances by an adjustable
// skip per tick; every tick is queued to the watchers. A derived class that
// overrides ProduceTime stops ticking in its own destructor.
class moSystemClock : public moClock {
public:
    explicit moSystemClock(double rate);
    ~moSystemClock() override;

    // moSystemClockInternals::kErrNotTicking when the clock is not ticking.
    int GetTime(mo_time_rec& tick) override;

    // Name "system clock" when null, priority 4 when 0. Each start restarts the
    // tick count, the media time and the schedule; warped time carries over.
    virtual int StartTicking(long long startMediaTime, const char* name, char priority);
    // Waits for the tick thread to end (at most about one period).
    virtual void StopTicking();
    // Takes effect at the next StartTicking.
    virtual void ChangeRate(double rate);
    // Added to the warped time after each tick.
    virtual void WarpTimeSkip(double skip);
    virtual double CurrentWarpSkipTime();
    virtual void PauseMediaTime();
    virtual void RewindMediaTime(long long time);
    virtual void RewindWarpedTime(double time);
    // The current rate, as changed by ChangeRate.
    virtual double GetRate();

    bool IsTicking();
    // The rate given at construction, truncated.
    int GetIntTickRate() const { return fIntTickRate; }
    void Debug_ToggleMediaTimeAdvancing();

private:
    int fIntTickRate;
    moSystemClockInternals* fInternals;
};
