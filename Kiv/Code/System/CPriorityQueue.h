#pragma once

#include "CHeap.h"
#include "CPriority.h"

namespace Orvelle::Kiv {

// A heap of items with priorities; the comparison decides which comes out first.
template <typename K, typename T> class CPriorityQueue : public CHeap<CPriority<K, T>> {
public:
    CPriorityQueue(typename CHeap<CPriority<K, T>>::Compare compare, int capacity)
        : CHeap<CPriority<K, T>>(compare, capacity) {}

    int Enqueue(K priority, T* item) {
        CPriority<K, T>* entry = new CPriority<K, T>(priority, item);
        const int result = this->Add(entry);
        entry->Release();
        return result;
    }

    // The top item with a reference for the caller (its priority in
    // outPriority when given); null when empty, outPriority then untouched.
    T* Dequeue(K* outPriority = nullptr) {
        CPriority<K, T>* entry = this->Remove();
        if (entry == nullptr) return nullptr;
        if (outPriority != nullptr) *outPriority = entry->priority;
        T* item = AddReference(entry->item);
        entry->Release();
        return item;
    }
};

} // namespace Orvelle::Kiv
