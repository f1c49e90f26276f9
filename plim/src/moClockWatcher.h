// A receiver of clock ticks with a thread of its own.
#pragma once

#include <atomic>

#include "moClock.h"
#include "zThreadMain.h"

class zCritical;
class zSignal;
class zThread;

// Ticks queued by a clock are delivered to ReceiveTime on the watcher's thread.
// Single-tick mode delivers only the newest tick; multiple-tick mode keeps two
// slots and delivers every tick in order as long as at most two arrive while
// ReceiveTime is busy. A derived class must call Stop in its own destructor, so
// that its ReceiveTime is never called on a half-destroyed object.
class moClockWatcher : public zThreadMain {
public:
    // No tick-rate preference (GetDesiredTickRate of the base).
    static constexpr int kErrNoTickRatePreference = -1013;

    moClockWatcher();
    ~moClockWatcher() override;

    int Main(int argc, char const** argv) override;
    // Starts the delivery thread: name "clock watcher" when null, priority 4
    // when 0. Returns after the thread has begun. A running watcher is left as it is.
    virtual int Start(char priority, const char* name, bool multipleTick);
    // Ends the delivery thread and waits for it; nothing when not running.
    virtual void Stop();
    virtual bool IsRunning();
    virtual int ReceiveTime(const mo_time_rec& tick) = 0;
    // The base has no preference: kErrNoTickRatePreference, *rate untouched.
    virtual int GetDesiredTickRate(int* rate);

    // Called by the clock for every tick. Queued: stored in a slot and the
    // thread woken; unqueued: ReceiveTime at once on the calling thread.
    void SignalTime(const mo_time_rec& tick, bool queued);

private:
    void single_tick_receiver_run_loop();
    void multiple_tick_receiver_run_loop();

    std::atomic<bool> fRunning;
    zThread* fThread;
    zSignal* fWake;
    zCritical* fLock;
    bool fMultipleTick;
    mo_time_rec fSingle;
    mo_time_rec fSlotA;
    mo_time_rec fSlotB;
    long long fSeqA; // also the single slot's
    long long fSeqB;
    long long fSeqCounter;
};
