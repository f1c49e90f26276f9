#include "moClock.h"

#include <algorithm>
#include <vector>

#include "moClockWatcher.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zIDGenerator.h"

struct moClock::WatcherList {
    std::vector<moClockWatcher*> items;
};

moClock::moClock()
    : fWatchers(new WatcherList), fLock(zCritical::Factory(0)), fClockID(zIDGenerator::Generate('c')),
      fLastProducedRealTime(0) {}

moClock::~moClock() {
    {
        zAutoCritical hold(fLock);
        fWatchers->items.clear();
    }
    delete fWatchers;
    delete fLock;
}

void moClock::ProduceTime(const mo_time_rec& tick, bool queued) {
    zAutoCritical hold(fLock);
    fLastProducedRealTime.store(tick.real_time, std::memory_order_relaxed);
    // By index: an unqueued receiver may remove itself from this very list;
    // the next watcher then sits where it was.
    auto& items = fWatchers->items;
    for (size_t i = 0; i < items.size();) {
        moClockWatcher* watcher = items[i];
        watcher->SignalTime(tick, queued);
        if (i < items.size() && items[i] == watcher) ++i;
    }
}

int moClock::GetTime(mo_time_rec& tick) {
    tick.real_time = 0;
    tick.media_time = 0;
    tick.tick = 0;
    tick.clock_id = fClockID;
    return kErrCannotTellTime;
}

int moClock::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int moClock::AddRef() {
    return Concrete_AddRef();
}

int moClock::Release() {
    return Concrete_Release();
}

int moClock::GetTickRate() {
    return 0;
}

void moClock::AddWatcher(moClockWatcher* watcher) {
    if (!watcher) return;
    zAutoCritical hold(fLock);
    auto& items = fWatchers->items;
    if (std::find(items.begin(), items.end(), watcher) == items.end()) items.push_back(watcher);
}

void moClock::RemoveWatcher(moClockWatcher* watcher) {
    zAutoCritical hold(fLock);
    auto& items = fWatchers->items;
    auto found = std::find(items.begin(), items.end(), watcher);
    if (found != items.end()) items.erase(found);
}
