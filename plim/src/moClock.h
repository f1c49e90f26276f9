// Media clocks: the tick record and the clock base that hands ticks to its watchers.
#pragma once

#include <atomic>

#include "xCUnknown.h"

class moClockWatcher;
class zCritical;

// One clock tick, copied by value. Times are microseconds; real and scheduled
// times are on the zTime::MicroNow clock.
struct mo_time_rec {
    long long real_time;      // the tick's real time
    long long media_time;     // pausable, rewindable media time
    long long tick;           // 1 for the first tick of a run, then consecutive
    long long scheduled_time; // the deadline this tick was due at
    unsigned int clock_id;    // id of the producing clock
    double warped_time;       // negative: no valid time yet
    unsigned int flags;       // kRender | kPresent
};

// What a tick asks of its receivers (mo_time_rec::flags).
enum : unsigned int {
    kmoTickRender = 2,
    kmoTickPresent = 4,
};

// Base of every clock. Reference counted; the watchers registered with it are
// not owned, and a watcher must be removed before it is destroyed.
class moClock : public xCUnknown {
public:
    // This clock cannot tell the time (GetTime of the base).
    static constexpr int kErrCannotTellTime = -1012;

    moClock();
    ~moClock() override;

    // Hands the tick to every watcher in the order they were added, under the
    // clock's lock. The clocks of this library always queue.
    virtual void ProduceTime(const mo_time_rec& tick, bool queued);
    // The base cannot tell the time: zero times, this clock's id, kErrCannotTellTime.
    virtual int GetTime(mo_time_rec& tick);
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    virtual int GetTickRate();

    // Each watcher is in the list at most once.
    void AddWatcher(moClockWatcher* watcher);
    void RemoveWatcher(moClockWatcher* watcher);

    unsigned int ClockID() const { return fClockID; }
    long long GetLastProducedRealTime() const {
        return fLastProducedRealTime.load(std::memory_order_relaxed);
    }

private:
    struct WatcherList;

    WatcherList* fWatchers;
    zCritical* fLock;
    unsigned int fClockID;
    std::atomic<long long> fLastProducedRealTime;
};
