#pragma once

// In which release of a table's write lock the changes of some records reached
// the table's readers. A reader holding the read lock sees the records as they
// were at the last release, so changes stamped with one release are seen all
// together or not at all; a change made while nobody held the write lock can be
// seen half made.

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
    // Watches the records and their descendants.
    ReleaseStamps(zTable& table, const std::vector<int>& records) : fTable(table), fHandler(table), fRecords(records) {
        fHandler.AddObserver(&fObserver);
        fTable.LockWrite();
        // The records and everything below them.
        for (size_t i = 0; i < fRecords.size(); ++i)
            if (const zRecord* record = fTable.GetRecord(fRecords[i]))
                for (const zRecord* child : record->ChildList())
                    if (std::find(fRecords.begin(), fRecords.end(), child->RecordID()) == fRecords.end())
                        fRecords.push_back(child->RecordID());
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

    struct Changes {
        // Per changed record, the write counts its changes were made under.
        std::map<int, std::set<unsigned long long>> byRecord;
        // All the releases the changes went out in.
        std::set<unsigned long long> releases;
        // Changes made while the write lock was not held.
        int unlocked = 0;
    };
    // Every change so far, taken.
    Changes Take() {
        fHandler.drain();
        Changes out;
        std::lock_guard<std::mutex> hold(fHandler.mutex);
        std::lock_guard<std::mutex> delivered(fObserver.mutex);
        const size_t n = std::min(fHandler.stamps.size(), fObserver.deliveries.size());
        for (size_t i = 0; i < n; ++i) {
            const stamp& at = fHandler.stamps[i];
            out.byRecord[zTable::Msg_RecordID(fObserver.deliveries[i].message.get())].insert(at.count);
            out.releases.insert(at.count);
            if (!at.locked) ++out.unlocked;
        }
        fObserver.deliveries.clear();
        fHandler.stamps.clear();
        return out;
    }

private:
    struct stamp {
        unsigned long long count;
        bool locked;
    };
    // Every message is queued by the writer while it changes the record: the
    // count then says which release will hand the change to readers.
    class StampingHandler : public observer_test::CountingHandler {
    public:
        explicit StampingHandler(zTable& table) : CountingHandler("release stamps"), fTable(table) {}
        void SignalQueue() override {
            std::lock_guard<std::mutex> hold(mutex);
            stamps.push_back({fTable.WriteCount(), fTable.IsWriteLocked()});
        }
        std::mutex mutex;
        std::vector<stamp> stamps;

    private:
        zTable& fTable;
    };

    zTable& fTable;
    StampingHandler fHandler;
    observer_test::RecordingObserver fObserver;
    std::vector<int> fRecords;
};

} // namespace release_test
