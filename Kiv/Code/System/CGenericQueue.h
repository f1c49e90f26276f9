#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>
#include <cstdlib>

namespace Orvelle::Kiv {

template <typename T> class CQueueEnumerator;

// Ring queue holding its elements by reference. Positions count every element
// ever added (tail) and taken (head); the slot of a position is its
// non-negative residue modulo the capacity. Positions are 64-bit so that a
// long-lived queue never wraps them.
template <typename T> class CGenericQueue : public CObject {
public:
    // A queue of fixed capacity (a negative capacity counts as 0).
    explicit CGenericQueue(int capacity) : CGenericQueue(capacity, capacity) {}

    // A queue that may double from capacity up to maximum.
    CGenericQueue(int capacity, int maximum) : CObject(0) {
        if (capacity < 0) capacity = 0;
        if (maximum < capacity) maximum = capacity;
        maximumCapacity = maximum;
        if (capacity > 0) {
            slots = static_cast<T**>(calloc(static_cast<size_t>(capacity), sizeof(T*)));
            if (slots != nullptr) this->capacity = capacity;
        }
    }

    ~CGenericQueue() override {
        Clear();
        free(slots);
    }

    int Enqueue(T* element) {
        Grow();
        if (GetCount() >= capacity) return RESULT_ARRAY_FULL;
        slots[Slot(tail)] = AddReference(element);
        ++tail;
        return RESULT_OK;
    }

    // Puts the element at the head: it is the next to be taken.
    int Requeue(T* element) {
        Grow();
        if (GetCount() >= capacity) return RESULT_ARRAY_FULL;
        --head;
        slots[Slot(head)] = AddReference(element);
        return RESULT_OK;
    }

    // Takes the head element, passing the queue's reference to the caller; null when empty.
    T* Dequeue() {
        if (tail == head) return nullptr;
        const int slot = Slot(head);
        T* element = slots[slot];
        slots[slot] = nullptr;
        ++head;
        return element;
    }

    // Doubles the slots (at most to the maximum) when the queue is full,
    // copying the elements in queue order to the front.
    void Grow() {
        if (GetCount() < capacity || capacity >= maximumCapacity) return;
        int64_t grown = capacity > 0 ? int64_t(capacity) * 2 : 1;
        if (grown > maximumCapacity) grown = maximumCapacity;
        T** larger = static_cast<T**>(calloc(static_cast<size_t>(grown), sizeof(T*)));
        if (larger == nullptr) return;
        const int n = GetCount();
        for (int i = 0; i < n; ++i)
            larger[i] = slots[Slot(head + i)];
        free(slots);
        slots = larger;
        capacity = static_cast<int>(grown);
        head = 0;
        tail = n;
    }

    void Clear() {
        while (head != tail) {
            const int slot = Slot(head);
            T* element = slots[slot];
            slots[slot] = nullptr;
            ++head;
            ReleaseReference(element);
        }
    }

    // A new enumerator on this queue; the caller owns it.
    CQueueEnumerator<T>* GetEnumerator() { return new CQueueEnumerator<T>(this); }

    int GetCount() const { return static_cast<int>(tail - head); }
    int GetCapacity() const { return capacity; }
    int GetMaximumCapacity() const { return maximumCapacity; }

    CGenericQueue(const CGenericQueue&) = delete;
    CGenericQueue& operator=(const CGenericQueue&) = delete;

private:
    friend class CQueueEnumerator<T>;

    int Slot(int64_t position) const {
        const int64_t residue = position % capacity;
        return static_cast<int>(residue < 0 ? residue + capacity : residue);
    }

    int capacity = 0;
    int maximumCapacity = 0;
    T** slots = nullptr;
    int64_t tail = 0;
    int64_t head = 0;
};

} // namespace Orvelle::Kiv

#include "CQueueEnumerator.h"
