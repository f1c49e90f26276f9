#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdlib>
#include <cstring>

namespace Orvelle::Kiv {

// Growable array holding its elements by reference, up to 8,388,608 of them.
template <typename T> class CArrayList : public CObject {
public:
    static constexpr int kMaximumCapacity = 8388608;

    explicit CArrayList(int capacity) : CObject(0) {
        if (capacity < 0) capacity = 0;
        if (capacity > kMaximumCapacity) capacity = kMaximumCapacity;
        if (capacity > 0) {
            slots = static_cast<T**>(calloc(static_cast<size_t>(capacity), sizeof(T*)));
            if (slots != nullptr) this->capacity = capacity;
        }
    }

    ~CArrayList() override {
        Clear();
        free(slots);
    }

    int Add(T* element) {
        if (count >= capacity) {
            const int result = Grow();
            if (result < 0) return result;
        }
        slots[count++] = AddReference(element);
        return RESULT_OK;
    }

    // Doubles the capacity (an empty array makes room for one), at most to the maximum.
    int Grow() {
        if (capacity > kMaximumCapacity - 1) return RESULT_ARRAY_FULL;
        int grown = capacity == 0 ? 1 : capacity * 2;
        if (grown > kMaximumCapacity) grown = kMaximumCapacity;
        T** larger = static_cast<T**>(calloc(static_cast<size_t>(grown), sizeof(T*)));
        if (larger == nullptr) return RESULT_OUT_OF_MEMORY;
        if (count > 0) memcpy(larger, slots, static_cast<size_t>(count) * sizeof(T*));
        free(slots);
        slots = larger;
        capacity = grown;
        return RESULT_OK;
    }

    T* Get(int index) const {
        if (index < 0 || index >= count) return nullptr;
        return AddReference(slots[index]);
    }

    int Get(int index, T** out) const {
        if (out == nullptr) return RESULT_ARGUMENT_NULL;
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        *out = AddReference(slots[index]);
        return RESULT_OK;
    }

    void Clear() {
        const int n = count;
        count = 0;
        for (int i = 0; i < n; ++i) {
            ReleaseReference(slots[i]);
            slots[i] = nullptr;
        }
    }

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }

    CArrayList(const CArrayList&) = delete;
    CArrayList& operator=(const CArrayList&) = delete;

private:
    T** slots = nullptr;
    int capacity = 0;
    int count = 0;
};

} // namespace Orvelle::Kiv
