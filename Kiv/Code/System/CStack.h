#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

// Growable stack holding its elements by reference; the pools keep their
// resting objects on one.
template <typename T> class CStack : public CObject {
public:
    CStack() : CObject(0) {
        slots = CreateArray(30);
        if (slots != nullptr) capacity = 30;
    }

    ~CStack() override {
        Clear();
        free(slots);
    }

    // A zeroed array of n slots (null when it cannot be had).
    static T** CreateArray(int n) {
        return n > 0 ? static_cast<T**>(calloc(static_cast<size_t>(n), sizeof(T*))) : nullptr;
    }

    // Stores the element on top with a reference, doubling the slots when full.
    int Push(T* element) {
        if (top + 1 >= capacity) {
            const int result = Grow();
            if (result < 0) return result;
        }
        slots[++top] = AddReference(element);
        return RESULT_OK;
    }

    // Takes the top element, passing the stack's reference to the caller; null when empty.
    T* Pop() {
        if (top < 0) return nullptr;
        T* element = slots[top];
        slots[top--] = nullptr;
        return element;
    }

    void Clear() {
        while (top >= 0) {
            T* element = slots[top];
            slots[top--] = nullptr;
            ReleaseReference(element);
        }
    }

    int GetCount() const { return top + 1; }
    int GetCapacity() const { return capacity; }
    bool IsEmpty() const { return top < 0; }

    CStack(const CStack&) = delete;
    CStack& operator=(const CStack&) = delete;

private:
    int Grow() {
        if (capacity > INT_MAX / 2) return RESULT_ARRAY_FULL;
        const int grown = capacity > 0 ? capacity * 2 : 30;
        T** larger = CreateArray(grown);
        if (larger == nullptr) return RESULT_OUT_OF_MEMORY;
        if (top >= 0) memcpy(larger, slots, static_cast<size_t>(top + 1) * sizeof(T*));
        free(slots);
        slots = larger;
        capacity = grown;
        return RESULT_OK;
    }

    int capacity = 0;
    int top = -1;
    T** slots = nullptr;
};

} // namespace Orvelle::Kiv
