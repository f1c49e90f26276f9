#pragma once

#include "CEnumerator.h"
#include "CGenericQueue.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Cursor over a CGenericQueue, from the head towards the tail.
template <typename T> class CQueueEnumerator : public CEnumerator<T> {
public:
    explicit CQueueEnumerator(CGenericQueue<T>* queue) : queue(AddReference(queue)) { Reset(); }
    ~CQueueEnumerator() override { ReleaseReference(queue); }

    void Reset() override { position = queue != nullptr ? queue->head - 1 : -1; }

    bool MoveNext() override {
        if (queue == nullptr) return false;
        ++position;
        if (position < queue->head) return false;
        return position < queue->tail;
    }

    // The element of the position's slot with a reference (null for an empty slot).
    T* GetCurrent() override {
        if (queue == nullptr || queue->capacity == 0) return nullptr;
        return AddReference(queue->slots[queue->Slot(position)]);
    }

    int GetCurrent(T** out) override {
        if (out == nullptr) return RESULT_ARGUMENT_NULL;
        if (!InRange()) return RESULT_ERROR;
        *out = AddReference(queue->slots[queue->Slot(position)]);
        return RESULT_OK;
    }

    int GetCurrent(RObject<T>& out) override {
        if (!InRange()) return RESULT_ERROR;
        out.SafeAcquire(queue->slots[queue->Slot(position)]);
        return RESULT_OK;
    }

private:
    bool InRange() const { return queue != nullptr && position >= queue->head && position < queue->tail; }

    CGenericQueue<T>* queue;
    int64_t position = -1;
};

} // namespace Orvelle::Kiv
