// Slot index: values live in numbered slots; freed slots are chained in a
// free list and the most recently freed slot is reused first. Access by slot
// number costs no search.
#pragma once

#include <cstdint>

template <class T> class zIndex {
public:
    struct Slot {
        int32_t fNextFree; // kInUse while the slot holds a value
        T fValue;
    };
    static constexpr int32_t kInUse = -2;
    static constexpr int32_t kNoSlot = -1;

    explicit zIndex(const T& defaultValue = T()) : fDefault(defaultValue) {}
    zIndex(const zIndex&) = delete;
    zIndex& operator=(const zIndex&) = delete;
    ~zIndex() { delete[] fSlots; }

    // Puts the value into the head of the free list (growing by one slot when
    // the list is empty) and returns the slot number.
    uint32_t Add(const T& value) {
        if (fFreeHead == kNoSlot) Allocate(1);
        uint32_t slot = static_cast<uint32_t>(fFreeHead);
        fFreeHead = fSlots[slot].fNextFree;
        fSlots[slot].fNextFree = kInUse;
        fSlots[slot].fValue = value;
        ++fCount;
        return slot;
    }

    // Frees a slot and returns its value; the default when the slot is past
    // the capacity or not in use (a free slot is never chained twice).
    T Remove(uint32_t slot) {
        if (slot >= fCapacity || fSlots[slot].fNextFree != kInUse) return fDefault;
        T value = fSlots[slot].fValue;
        // A freed slot reads as the default, never as a stale value.
        fSlots[slot].fValue = fDefault;
        fSlots[slot].fNextFree = fFreeHead;
        fFreeHead = static_cast<int32_t>(slot);
        --fCount;
        return value;
    }

    // Appends n free slots: the last new slot is taken first and the first new
    // slot leads on to the former head of the free list.
    void Allocate(uint32_t n) {
        if (n == 0) return;
        uint32_t capacity = fCapacity + n;
        Slot* slots = new Slot[capacity];
        for (uint32_t i = 0; i < fCapacity; ++i)
            slots[i] = fSlots[i];
        for (uint32_t i = fCapacity; i < capacity; ++i) {
            slots[i].fNextFree = i == fCapacity ? fFreeHead : static_cast<int32_t>(i - 1);
            slots[i].fValue = fDefault;
        }
        delete[] fSlots;
        fSlots = slots;
        fCapacity = capacity;
        fFreeHead = static_cast<int32_t>(capacity - 1);
    }

    // The value in a slot (the default past the capacity or for a free slot).
    T Index(uint32_t slot) const { return slot < fCapacity ? fSlots[slot].fValue : fDefault; }
    T operator[](uint32_t slot) const { return Index(slot); }
    bool InUse(uint32_t slot) const { return slot < fCapacity && fSlots[slot].fNextFree == kInUse; }

    uint32_t Count() const { return fCount; }
    uint32_t Capacity() const { return fCapacity; }
    int32_t FreeHead() const { return fFreeHead; }
    const T& Default() const { return fDefault; }

private:
    uint32_t fCount = 0;
    uint32_t fCapacity = 0;
    int32_t fFreeHead = kNoSlot;
    Slot* fSlots = nullptr;
    T fDefault;
};
