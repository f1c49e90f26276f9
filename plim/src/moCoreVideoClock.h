// A clock that ticks at the display's refresh.
#pragma once

#include "moSystemClock.h"

#include <cstdint>
#include <mutex>

struct pxDisplayLink;

// Ticks come from the display link of the main display rather than from a
// tick thread: each refresh becomes a tick queued to the watchers. With a
// master clock the ticks carry the master's times, so video can follow the
// display while keeping another clock's media time. The system-clock base is
// only an interface here: its tick thread never starts.
class moCoreVideoClock : public moSystemClock {
public:
    moCoreVideoClock();
    ~moCoreVideoClock() override;

    static bool IsSupported() { return true; }

    int GetTime(mo_time_rec& tick) override;
    // Start or stop the display link; the arguments are not used.
    int StartTicking(long long startMediaTime, const char* name, char priority) override;
    void StopTicking() override;
    void WarpTimeSkip(double skip) override;
    double CurrentWarpSkipTime() override;
    void RewindMediaTime(long long time) override;
    void RewindWarpedTime(double time) override;
    // The display's refresh rate, fixed at construction.
    double GetRate() override;

    // The clock whose media time the ticks carry (a reference is kept); null for none.
    void SlaveMediaTimeFromClock(moClock* master);

    // One refresh of the display: the video time in units of timeScale, the
    // refresh period in the same units, the host's time of it in microseconds
    // of zTime::MicroNow.
    void display_link_output(long long videoTime, long long timeScale, long long refreshPeriod,
                             long long hostTime);

private:
    static void output_callback(pxDisplayLink* link, int64_t refreshTime, int64_t outputTime, void* context);

    pxDisplayLink* fLink = nullptr;
    double fRate;
    mutable std::mutex fRecordLock;
    mo_time_rec fRecord{};
    long long fLastVideoTime = 0;
    long long fLastMasterMediaTime = 0;
    bool fHaveMasterTime = false;
    std::mutex fMasterLock;
    moClock* fMaster = nullptr;
    double fWarpSkip = 0;
};
