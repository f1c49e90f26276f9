// A pool of reusable entries, each marked free or in use, guarded by its own
// lock so that several threads may take and give back entries. The pool owns
// its entries: RemoveAndDeleteAll and the destructor delete them; Remove
// hands one back to the caller. Entries keep the order they were added in,
// and Get hands out the first free one.
#pragma once

#include "zAutoCritical.h"
#include "zCritical.h"

#include <cstddef>
#include <vector>

template <class T> class zPool {
public:
    zPool() : fLock(zCritical::Factory(0)) {}
    ~zPool() {
        RemoveAndDeleteAll();
        delete fLock;
    }
    zPool(const zPool&) = delete;
    zPool& operator=(const zPool&) = delete;

    // The first free entry, now marked in use; null when none is free.
    T* Get() {
        zAutoCritical hold(fLock);
        for (Slot& slot : fSlots)
            if (!slot.inUse) {
                slot.inUse = true;
                return slot.entry;
            }
        return nullptr;
    }
    // Appends a new entry as free; the pool owns it from then on. A null entry
    // or one already in the pool is refused (-1).
    int Add(T* entry) {
        zAutoCritical hold(fLock);
        if (!entry || find(entry) != nullptr) return -1;
        fSlots.push_back(Slot{entry, false});
        return 0;
    }
    // Marks an entry that Get handed out free again; -1 when the entry is not
    // in the pool or is already free.
    int Return(T* entry) {
        zAutoCritical hold(fLock);
        Slot* slot = find(entry);
        if (!slot || !slot->inUse) return -1;
        slot->inUse = false;
        return 0;
    }
    // Takes an entry (free or in use) out of the pool and gives it back to the
    // caller, who deletes it; -1 when it is not in the pool.
    int Remove(T* entry) {
        zAutoCritical hold(fLock);
        for (auto it = fSlots.begin(); it != fSlots.end(); ++it)
            if (it->entry == entry) {
                fSlots.erase(it);
                return 0;
            }
        return -1;
    }
    // Deletes every entry, those in use included.
    void RemoveAndDeleteAll() {
        zAutoCritical hold(fLock);
        for (Slot& slot : fSlots)
            delete slot.entry;
        fSlots.clear();
    }

    size_t Count() const {
        zAutoCritical hold(fLock);
        return fSlots.size();
    }
    size_t FreeCount() const {
        zAutoCritical hold(fLock);
        size_t n = 0;
        for (const Slot& slot : fSlots)
            if (!slot.inUse) ++n;
        return n;
    }
    // Whether the entry is in the pool and handed out.
    bool IsInUse(const T* entry) const {
        zAutoCritical hold(fLock);
        const Slot* slot = find(entry);
        return slot && slot->inUse;
    }

private:
    struct Slot {
        T* entry;
        bool inUse;
    };
    Slot* find(const T* entry) {
        for (Slot& slot : fSlots)
            if (slot.entry == entry) return &slot;
        return nullptr;
    }
    const Slot* find(const T* entry) const {
        for (const Slot& slot : fSlots)
            if (slot.entry == entry) return &slot;
        return nullptr;
    }

    zCritical* fLock;
    std::vector<Slot> fSlots;
};
