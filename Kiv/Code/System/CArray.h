#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdlib>

namespace Orvelle::Kiv {

// Array of fixed capacity holding its elements by reference. The library's
// string array is CArray<CString>.
template <typename T> class CArray : public virtual CObject {
public:
    // A negative capacity counts as 0. When the slots cannot be had (a huge
    // capacity) the array has capacity 0 and refuses every Add.
    explicit CArray(int capacity) : CObject(0) {
        if (capacity > 0) {
            slots = static_cast<T**>(calloc(static_cast<size_t>(capacity), sizeof(T*)));
            if (slots != nullptr) this->capacity = capacity;
        }
    }

    ~CArray() override {
        for (int i = 0; i < count; ++i)
            ReleaseReference(slots[i]);
        free(slots);
    }

    // Appends with a reference; RESULT_ERROR when the array is full.
    int Add(T* element) {
        if (count >= capacity) return RESULT_ERROR;
        slots[count++] = AddReference(element);
        return RESULT_OK;
    }

    // The element at index with a reference, or null.
    T* Get(int index) const {
        if (index < 0 || index >= count) return nullptr;
        return AddReference(slots[index]);
    }

    int Set(int index, T* element) {
        if (index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
        T* old = slots[index];
        slots[index] = AddReference(element);
        ReleaseReference(old);
        return RESULT_OK;
    }

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }

private:
    int count = 0;
    int capacity = 0;
    T** slots = nullptr;
};

} // namespace Orvelle::Kiv
