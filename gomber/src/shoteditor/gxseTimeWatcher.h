#pragma once

#include "moClockWatcher.h"
#include "zRecord.h"

#include <map>
#include <mutex>

// The time tab's clock watcher: passes the clock times to the tab's
// observer as 'vTmG' messages ("clock_media_time", "clock_id"), at most once
// every third of a second per clock, on its own thread "time watcher".
class gxseTimeWatcher : public moClockWatcher {
public:
    static constexpr unsigned kMessage = z4CC("vTmG");
    static constexpr long long kInterval = 333333; // microseconds

    explicit gxseTimeWatcher(int observerID) : fObserver(observerID) {}
    ~gxseTimeWatcher() override { Stop(); }

    int ReceiveTime(const mo_time_rec& tick) override;
    // Whether a tick of that clock at that time is reported (and remembered).
    bool Report(unsigned clock, long long time);

private:
    int fObserver;
    std::mutex fLock;
    std::map<unsigned, long long> fLast;
};
