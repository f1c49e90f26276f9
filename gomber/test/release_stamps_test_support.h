#pragma once

// In which release of a table's write lock the changes of some records reached
// the table's readers. A reader holding the read lock sees the records as they
// were at the last release, so changes stamped with one release are seen all
// together or not at all.

#include "../../vesk/zoza/test/observer_test_support.h"
#include "zTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace release_test {

class ReleaseStamps {
public:
    ReleaseStamps(zTable& table, const std::vector<int>& records) : fTable(table), fHandler(table), fRecords(records) {
        fHandler.AddObserver(&fObserver);
        fTable.LockWrite();
        for (int record : fRecords)
            fTable.Observe(fObserver.ObserverID(), record, 0xFFFFFFFFu);
        fTable.UnlockWrite();
        fHandler.drain();
        fObserver.deliveries.clear();
        fHandler.stamps.clear();
    }
    ~ReleaseStamps() {
        fTable.LockWrite();
        for (int record : fRecords)
            fTable.StopObserving(fObserver.ObserverID(), record, 0xFFFFFFFFu);
        fTable.UnlockWrite();
        fHandler.drain();
        fHandler.RemoveObserver(fObserver.ObserverID());
    }
    ReleaseStamps(const ReleaseStamps&) = delete;
    ReleaseStamps& operator=(const ReleaseStamps&) = delete;

    // Per changed record, the write counts its changes were made under; every
    // change so far is taken.
    std::map<int, std::set<unsigned long long>> Take() {
        fHandler.drain();
        std::map<int, std::set<unsigned long long>> out;
        std::lock_guard<std::mutex> hold(fHandler.mutex);
        std::lock_guard<std::mutex> delivered(fObserver.mutex);
        const size_t n = std::min(fHandler.stamps.size(), fObserver.deliveries.size());
        for (size_t i = 0; i < n; ++i)
            out[zTable::Msg_RecordID(fObserver.deliveries[i].message.get())].insert(fHandler.stamps[i]);
        fObserver.deliveries.clear();
        fHandler.stamps.clear();
        return out;
    }
    // All the releases the changes so far went out in.
    std::set<unsigned long long> Releases() {
        std::set<unsigned long long> all;
        for (const auto& [record, stamps] : Take())
            all.insert(stamps.begin(), stamps.end());
        return all;
    }

private:
    // Every message is queued by the writer while it changes the record: the
    // count then says which release will hand the change to readers.
    class StampingHandler : public observer_test::CountingHandler {
    public:
        explicit StampingHandler(zTable& table) : CountingHandler("release stamps"), fTable(table) {}
        void SignalQueue() override {
            std::lock_guard<std::mutex> hold(mutex);
            stamps.push_back(fTable.WriteCount());
        }
        std::mutex mutex;
        std::vector<unsigned long long> stamps;

    private:
        zTable& fTable;
    };

    zTable& fTable;
    StampingHandler fHandler;
    observer_test::RecordingObserver fObserver;
    std::vector<int> fRecords;
};

} // namespace release_test
