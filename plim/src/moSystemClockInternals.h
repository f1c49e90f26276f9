// The tick thread behind a system clock.
#pragma once

#include <atomic>

#include "moClock.h"
#include "zThreadMain.h"

class zThread;

// Produces one tick per period on a thread of its own, sleeping to absolute
// deadlines so that the schedule never drifts. Main here is the portable loop
// on zTime::MicroNow; Factory makes the variant for this platform.
class moSystemClockInternals : public zThreadMain {
public:
    // GetTime on a clock that is not ticking.
    static constexpr int kErrNotTicking = -1026;

    static moSystemClockInternals* Factory(moClock& clock, double rate);

    moSystemClockInternals(moClock& clock, double rate);
    ~moSystemClockInternals() override;

    int Main(int argc, char const** argv) override;
    // Name "system clock" when null, priority 4 when 0; returns once the thread
    // has begun. -22 when the rate gives no finite period; a clock that is
    // already ticking is left as it is.
    virtual int StartTicking(long long startMediaTime, const char* name, char priority);
    virtual void StopTicking();
    virtual int GetTime(mo_time_rec& tick);

    // The new rate governs the next StartTicking; the warp skip is not changed.
    void ChangeRate(double rate);
    void WarpTimeSkip(double skip) { fWarpSkip.store(skip, std::memory_order_relaxed); }
    double CurrentWarpSkipTime() const { return fWarpSkip.load(std::memory_order_relaxed); }
    // Ticks then repeat the last media time; the media time itself keeps advancing.
    void PauseMediaTime() { fMediaTimeAdvancing.store(false, std::memory_order_relaxed); }
    void Debug_ToggleMediaTimeAdvancing();
    // Media time and warped time both become `time`.
    void RewindMediaTime(long long time);
    void RewindWarpedTime(double time) { fWarpedTime.store(time, std::memory_order_relaxed); }
    bool IsTicking() const { return fTicking.load(std::memory_order_relaxed); }
    double GetRate() const { return fRate.load(std::memory_order_relaxed); }

protected:
    // Where a tick loop gets its time: the instant a run starts and the wait
    // for each deadline, both on the MicroNow clock.
    class Timebase {
    public:
        virtual ~Timebase() = default;
        // Called once at the start of a run: the start instant on the MicroNow clock.
        virtual long long Begin() = 0;
        // Sleeps until `elapsed` microseconds after the start instant.
        virtual void SleepUntilElapsed(long long elapsed) = 0;
    };

    // The schedule shared by every variant; returns when ticking stops.
    void RunTicks(Timebase& timebase);

    moClock& fClock;

private:
    std::atomic<bool> fTicking;
    zThread* fThread;
    std::atomic<double> fTickPeriod;
    std::atomic<double> fWarpSkip;
    std::atomic<double> fRate;
    std::atomic<long long> fStartMediaTime;
    std::atomic<bool> fMediaTimeAdvancing;
    std::atomic<long long> fLastRealTime;
    std::atomic<long long> fLastScheduledTime;
    std::atomic<double> fMediaTime;
    std::atomic<long long> fTickCount;
    std::atomic<double> fWarpedTime;
};
