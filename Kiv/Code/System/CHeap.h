#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

// Binary heap of items held by reference. The children of index i are 2i and
// 2i + 1 (so the root 0 has the single child 1); an item ranks above another
// when the comparison answers above 0, and the root holds a top-ranked item.
template <typename T> class CHeap : public CObject {
public:
    using Compare = int (*)(T*, T*);
    static constexpr int kMaximumCapacity = 8388608;

    CHeap(Compare compare, int capacity) : CObject(0), compare(compare) {
        if (capacity < 1) capacity = 1;
        if (capacity > kMaximumCapacity) capacity = kMaximumCapacity;
        items = static_cast<T**>(calloc(static_cast<size_t>(capacity), sizeof(T*)));
        if (items != nullptr) this->capacity = capacity;
    }

    ~CHeap() override {
        Clear();
        free(items);
    }

    int Add(T* item) {
        if (count >= capacity) {
            const int result = Grow();
            if (result < 0) return result;
        }
        items[count] = AddReference(item);
        int index = count++;
        // Sift the new item up by re-heapifying each ancestor, the root last.
        do {
            index /= 2;
            Heapify(index);
        } while (index > 0);
        return RESULT_OK;
    }

    // Takes the top item, passing the heap's reference to the caller; null when empty.
    T* Remove() {
        if (count == 0) return nullptr;
        T* top = items[0];
        items[0] = items[--count];
        items[count] = nullptr;
        Heapify(0);
        return top;
    }

    int Grow() {
        if (capacity > kMaximumCapacity - 1) return RESULT_ARRAY_FULL;
        int grown = capacity > 0 ? capacity * 2 : 1;
        if (grown > kMaximumCapacity) grown = kMaximumCapacity;
        T** larger = static_cast<T**>(calloc(static_cast<size_t>(grown), sizeof(T*)));
        if (larger == nullptr) return RESULT_OUT_OF_MEMORY;
        if (count > 0) memcpy(larger, items, static_cast<size_t>(count) * sizeof(T*));
        free(items);
        items = larger;
        capacity = grown;
        return RESULT_OK;
    }

    // Sifts the item at index down below every child that ranks above it.
    void Heapify(int index) {
        if (compare == nullptr) return;
        while (index >= 0 && index < count) {
            int largest = index;
            const int left = 2 * index;
            const int right = 2 * index + 1;
            if (left < count && compare(items[left], items[largest]) > 0) largest = left;
            if (right < count && compare(items[right], items[largest]) > 0) largest = right;
            if (largest == index) return;
            T* swap = items[index];
            items[index] = items[largest];
            items[largest] = swap;
            index = largest;
        }
    }

    void Clear() {
        const int n = count;
        count = 0;
        for (int i = 0; i < n; ++i) {
            ReleaseReference(items[i]);
            items[i] = nullptr;
        }
    }

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }

    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

private:
    T** items = nullptr;
    int capacity = 0;
    int count = 0;
    Compare compare;
};

} // namespace Orvelle::Kiv
