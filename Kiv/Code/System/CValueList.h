#pragma once

#include "CList.h"
#include "CValue.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

// A list of boxed values with access by value.
template <typename T> class CValueList : public CList<CValue<T>> {
public:
    // Boxes the value and appends it; the list holds the only reference.
    int AddValue(const T& value) {
        CValue<T>* box = new CValue<T>(value);
        if (box == nullptr) return RESULT_OUT_OF_MEMORY;
        const int result = this->Add(box);
        box->Release();
        return result;
    }

    int GetValue(int index, T& out) const {
        RObject<CValue<T>> box;
        const int result = this->Get(index, box);
        if (result < 0) return result;
        if (box == nullptr) return RESULT_NULL_POINTER;
        out = box->value;
        return RESULT_OK;
    }

    // The value under the built-in cursor (see CList::MoveCursor).
    int GetCurrentValue(T& out) const {
        CValue<T>* box = nullptr;
        const int result = this->GetCursor()->GetCurrent(&box);
        if (result < 0) return result;
        if (box == nullptr) return RESULT_NULL_POINTER;
        out = box->value;
        box->Release();
        return RESULT_OK;
    }

    bool ContainsValue(const T& value) const {
        for (const auto* node = this->GetHead(); node != nullptr; node = node->next) {
            if (node->element == nullptr) continue;
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (node->element->value == value) return true;
            } else if (memcmp(&node->element->value, &value, sizeof(T)) == 0) {
                return true;
            }
        }
        return false;
    }
};

} // namespace Orvelle::Kiv
