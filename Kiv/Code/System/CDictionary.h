#pragma once

#include "CList.h"
#include "CObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

// Keys and values in two parallel lists, found by a linear walk with the key
// type's own equality (values for boxes, texts for strings). The lists are
// members, not objects of their own: a dictionary costs one allocation.
template <typename K, typename V> class CDictionary : public virtual CObject {
public:
    CDictionary() : CObject(0) {}

    // Appends without looking for an existing key.
    int AddItem(K* key, V* value) {
        if (key == nullptr) return RESULT_ARGUMENT_NULL;
        keys.Add(key);
        values.Add(value);
        return RESULT_OK;
    }

    // Replaces the value of the first equal key, or appends the pair.
    int SetItem(K* key, V* value) {
        if (key == nullptr) return RESULT_ARGUMENT_NULL;
        const int index = keys.IndexOf(key);
        if (index >= 0) return values.Set(index, value);
        keys.Add(key);
        values.Add(value);
        return RESULT_OK;
    }

    // The value of the first equal key with a reference, or null.
    V* GetItem(K* key) const {
        if (key == nullptr) return nullptr;
        const int index = keys.IndexOf(key);
        return index >= 0 ? values.Get(index) : nullptr;
    }

    void RemoveItem(K* key) {
        if (key == nullptr) return;
        const int index = keys.IndexOf(key);
        if (index < 0) return;
        keys.Remove(index);
        values.Remove(index);
    }

    int GetKeyAndValue(int index, K** key, V** value) const {
        int result = keys.Get(index, key);
        if (result < 0) return result;
        result = values.Get(index, value);
        if (result < 0) {
            ReleaseReference(*key);
            *key = nullptr;
            return result;
        }
        return RESULT_OK;
    }

    int GetCount() const { return keys.GetCount(); }

    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

private:
    // Members end in reverse order: the keys are released before the values.
    CList<V> values;
    CList<K> keys;
};

} // namespace Orvelle::Kiv
