#include "CQueue.h"

#include "CSynchronizedQueue.h"
#include "Result.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace Orvelle::Kiv {

namespace {

constexpr int kMaximumExponent = 30;

CObject** CreateSlots(int capacity) {
    auto** slots = static_cast<CObject**>(calloc(static_cast<size_t>(capacity), sizeof(CObject*)));
    if (slots == nullptr) throw std::bad_alloc();
    return slots;
}

int Advance(int position, int by) {
    return static_cast<int>(static_cast<unsigned>(position) + static_cast<unsigned>(by));
}

} // namespace

CQueue::CQueue(int exponent) : CQueue(exponent, exponent) {}

CQueue::CQueue(int initialExponent, int maximumExponent) : CObject(0, nullptr) {
    this->maximumExponent = std::clamp(maximumExponent, 0, kMaximumExponent);
    exponent = std::min(std::max(initialExponent, 0), this->maximumExponent);
    capacity = 1 << exponent;
    threshold = capacity / 2;
    slots = CreateSlots(capacity);
}

CQueue::~CQueue() {
    CQueue::Clear();
    free(slots);
}

CSynchronizedQueue* CQueue::Synchronized(CQueue* queue) {
    if (queue == nullptr) return nullptr;
    return new CSynchronizedQueue(queue);
}

bool CQueue::IsSynchronized() {
    return false;
}
int CQueue::GetCapacity() {
    return capacity;
}
int CQueue::GetThreshold() {
    return threshold;
}

int CQueue::SetThreshold(int threshold) {
    this->threshold = std::clamp(threshold, 0, capacity);
    return this->threshold;
}

void CQueue::Clear() {
    for (int position = head; position != tail; position = Advance(position, 1)) {
        CObject* object = slots[Slot(position)];
        slots[Slot(position)] = nullptr;
        if (object != nullptr) object->Release();
    }
    head = tail;
    overflowed = false;
    underflowed = false;
}

bool CQueue::Underflowed() {
    return underflowed;
}
bool CQueue::IsEmpty() {
    return tail == head;
}
bool CQueue::ExceedsThreshold() {
    return Count() > threshold;
}
bool CQueue::IsFull() {
    return Count() == capacity;
}
bool CQueue::Overflowed() {
    return overflowed;
}
int CQueue::GetCount() {
    return Count();
}

void CQueue::Grow() {
    const int count = Count();
    if (count < capacity || exponent >= maximumExponent) return;
    const int grown = capacity * 2;
    CObject** larger = CreateSlots(grown);
    for (int i = 0; i < count; ++i)
        larger[i] = slots[Slot(Advance(head, i))];
    free(slots);
    slots = larger;
    ++exponent;
    capacity = grown;
    head = 0;
    tail = count;
}

int CQueue::Enqueue(CObject* object) {
    Grow();
    if (Count() >= capacity) {
        overflowed = true;
        return RESULT_ARRAY_FULL;
    }
    if (object != nullptr) object->AddRef();
    slots[Slot(tail)] = object;
    tail = Advance(tail, 1);
    return 0;
}

int CQueue::Requeue(CObject* object) {
    Grow();
    if (Count() >= capacity) {
        overflowed = true;
        return RESULT_ARRAY_FULL;
    }
    if (object != nullptr) object->AddRef();
    head = Advance(head, -1);
    slots[Slot(head)] = object;
    return 0;
}

CObject* CQueue::Dequeue() {
    if (tail == head) {
        underflowed = true;
        return nullptr;
    }
    CObject* object = slots[Slot(head)];
    slots[Slot(head)] = nullptr;
    head = Advance(head, 1);
    return object;
}

CObject* CQueue::CheckFront() {
    if (tail == head) return nullptr;
    CObject* object = slots[Slot(head)];
    if (object != nullptr) object->AddRef();
    return object;
}

} // namespace Orvelle::Kiv
