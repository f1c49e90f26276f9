// Growable array of items (pointers in every use). Removing an item moves the
// last item into its place. Reads at or past the count answer the default.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "zSmallBlocks.h"

template <class T> class zHeap {
public:
    // The array grows by growBy + 1 slots whenever it is full.
    explicit zHeap(unsigned char growBy = 8, const T& defaultValue = T())
        : fDefault(defaultValue), fGrowBy(growBy) {}
    zHeap(const zHeap&) = delete;
    zHeap& operator=(const zHeap&) = delete;
    zHeap(zHeap&& other) noexcept
        : fCount(other.fCount), fCapacity(other.fCapacity), fItems(other.fItems), fDefault(other.fDefault),
          fGrowBy(other.fGrowBy) {
        other.fCount = other.fCapacity = 0;
        other.fItems = nullptr;
    }
    ~zHeap() { free_items(fItems, fCapacity); }

    uint32_t Count() const { return fCount; }
    uint32_t Capacity() const { return fCapacity; }
    bool IsEmpty() const { return fCount == 0; }
    unsigned char GrowBy() const { return fGrowBy; }
    T* Items() { return fItems; }
    const T* Items() const { return fItems; }
    const T& Default() const { return fDefault; }

    T Index(uint32_t position) const { return position < fCount ? fItems[position] : fDefault; }
    T operator[](uint32_t position) const { return Index(position); }
    T Last() const { return fCount ? fItems[fCount - 1] : fDefault; }
    // Replaces the item at a position: 0, or -1 past the count.
    int Set(uint32_t position, const T& item) {
        if (position >= fCount) return -1;
        fItems[position] = item;
        return 0;
    }
    // Position of the first item equal to the value, or -1.
    int Find(const T& item) const {
        for (uint32_t i = 0; i < fCount; ++i)
            if (fItems[i] == item) return static_cast<int>(i);
        return -1;
    }

    // Appends and returns the item's position.
    uint32_t Append(const T& item) {
        if (fCount == fCapacity) Allocate(static_cast<uint32_t>(fGrowBy) + 1, true);
        fItems[fCount] = item;
        return fCount++;
    }
    // Appends the n items that are not the default, the array grown once to
    // fit them all.
    void AppendAll(const T* items, uint32_t n) {
        if (fCapacity - fCount < n) {
            const uint32_t capacity = fCount + n;
            // Every slot of the grown array is written below, once.
            T* grown = new_items(capacity, capacity);
            for (uint32_t i = 0; i < fCount; ++i)
                grown[i] = std::move(fItems[i]);
            free_items(fItems, fCapacity);
            fItems = grown;
            fCapacity = capacity;
            for (uint32_t i = 0; i < n; ++i)
                if (!(items[i] == fDefault)) fItems[fCount++] = items[i];
            for (uint32_t i = fCount; i < fCapacity; ++i)
                fItems[i] = T();
            return;
        }
        for (uint32_t i = 0; i < n; ++i)
            if (!(items[i] == fDefault)) fItems[fCount++] = items[i];
    }
    // Takes out the item at a position; the last item moves into its place.
    // The default past the count.
    T Remove(uint32_t position) {
        if (position >= fCount) return fDefault;
        T item = fItems[position];
        --fCount;
        if (position != fCount) fItems[position] = fItems[fCount];
        fItems[fCount] = T();
        return item;
    }
    // Takes out the first item equal to the value (last item moves in): 0, or -1.
    int RemoveItem(const T& item) {
        int i = Find(item);
        if (i < 0) return -1;
        Remove(static_cast<uint32_t>(i));
        return 0;
    }
    T RemoveLast() { return fCount ? Remove(fCount - 1) : fDefault; }
    // Forgets every item; the array is kept for reuse.
    void RemoveAll() {
        for (uint32_t i = 0; i < fCount; ++i)
            fItems[i] = T();
        fCount = 0;
    }
    void RemoveAndDeleteLast() requires std::is_pointer_v<T> {
        if (!fCount) return;
        --fCount;
        T item = fItems[fCount];
        fItems[fCount] = T();
        delete item;
    }
    // Deletes every item, frees the array; count and capacity 0.
    void RemoveAndDeleteAll() requires std::is_pointer_v<T> {
        T* items = fItems;
        uint32_t count = fCount;
        const uint32_t capacity = fCapacity;
        fItems = nullptr;
        fCount = fCapacity = 0;
        for (uint32_t i = 0; i < count; ++i)
            delete items[i];
        free_items(items, capacity);
    }

    // Room for extra more slots. The new slots are always zeroed, whatever the
    // flag says, so no slot ever holds an indeterminate item.
    void Allocate(uint32_t extra, bool zero = true) {
        (void)zero;
        if (extra == 0) return;
        uint32_t capacity = fCapacity + extra;
        T* items = new_items(capacity);
        for (uint32_t i = 0; i < fCount; ++i)
            items[i] = std::move(fItems[i]);
        free_items(fItems, fCapacity);
        fItems = items;
        fCapacity = capacity;
    }

private:
    // Arrays of plain items (pointers, numbers) come from small blocks, zeroed.
    static constexpr bool kPlain = std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;
    // Slots from filled on are zeroed; those before it are the caller's to fill.
    static T* new_items(uint32_t capacity, uint32_t filled = 0) {
        if constexpr (kPlain) {
            void* p = zSmallBlocks::thread_lists::fast_allocate(size_t(capacity) * sizeof(T));
            T* items = static_cast<T*>(p);
            for (uint32_t i = filled; i < capacity; ++i)
                items[i] = T();
            return items;
        } else {
            return new T[capacity]();
        }
    }
    static void free_items(T* items, uint32_t capacity) {
        if (!items) return;
        if constexpr (kPlain)
            zSmallBlocks::thread_lists::fast_free(items, size_t(capacity) * sizeof(T));
        else
            delete[] items;
    }

    uint32_t fCount = 0;
    uint32_t fCapacity = 0;
    T* fItems = nullptr;
    T fDefault;
    unsigned char fGrowBy;
};

// Walks a heap by position. RmCurrent moves the last item into the current
// position, so the next step looks at that position again.
template <class T> class zHeapIterator {
public:
    explicit zHeapIterator(zHeap<T>& heap) : fHeap(&heap) {}
    explicit zHeapIterator(zHeap<T>* heap) : fHeap(heap) {}

    // Steps to the next item; false at the end.
    bool Next() {
        if (!fHeap) return false;
        if (fRemoved)
            fRemoved = false;
        else if (fPosition < fHeap->Count())
            ++fPosition;
        return fPosition < fHeap->Count();
    }
    T operator()() const {
        if (!fHeap) return T();
        return fRemoved ? fHeap->Default() : fHeap->Index(fPosition);
    }
    uint32_t Position() const { return fPosition; }
    // Removes the current item and returns it; the default without a current
    // item (before the first step, after the end or right after a removal).
    T RmCurrent() {
        if (!fHeap) return T();
        if (fRemoved || fPosition >= fHeap->Count()) return fHeap->Default();
        T item = fHeap->Remove(fPosition);
        fRemoved = true;
        return item;
    }
    void Reset() {
        fPosition = 0;
        fRemoved = true;
    }

private:
    zHeap<T>* fHeap;
    uint32_t fPosition = 0;
    // Set before the first step too: the first Next looks at position 0.
    bool fRemoved = true;
};
