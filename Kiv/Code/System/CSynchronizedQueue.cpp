#include "CSynchronizedQueue.h"

namespace Orvelle::Kiv {

CSynchronizedQueue::CSynchronizedQueue(CQueue* queue) : CQueue(0) {
    if (queue != nullptr)
        queue->AddRef();
    else
        queue = new CQueue(0);
    this->queue = queue;
}

CSynchronizedQueue::CSynchronizedQueue(int exponent) : CQueue(0), queue(new CQueue(exponent, exponent)) {}

CSynchronizedQueue::CSynchronizedQueue(int initialExponent, int maximumExponent)
    : CQueue(0), queue(new CQueue(initialExponent, maximumExponent)) {}

CSynchronizedQueue::~CSynchronizedQueue() {
    queue->Release();
}

bool CSynchronizedQueue::Wait() {
    if (Enter() != 0) return false;
    const bool woken = CObject::Wait();
    Exit();
    return woken;
}

bool CSynchronizedQueue::Wait(int milliseconds) {
    if (Enter() != 0) return false;
    const bool woken = CObject::Wait(milliseconds);
    Exit();
    return woken;
}

bool CSynchronizedQueue::IsSynchronized() {
    return true;
}

int CSynchronizedQueue::GetCapacity() {
    if (Enter() != 0) return -1;
    const int value = queue->GetCapacity();
    Exit();
    return value;
}

int CSynchronizedQueue::GetThreshold() {
    if (Enter() != 0) return -1;
    const int value = queue->GetThreshold();
    Exit();
    return value;
}

int CSynchronizedQueue::SetThreshold(int threshold) {
    if (Enter() != 0) return -1;
    const int value = queue->SetThreshold(threshold);
    Exit();
    return value;
}

void CSynchronizedQueue::Clear() {
    if (Enter() != 0) return;
    queue->Clear();
    NotifyAll();
    Exit();
}

bool CSynchronizedQueue::Underflowed() {
    if (Enter() != 0) return false;
    const bool value = queue->Underflowed();
    Exit();
    return value;
}

bool CSynchronizedQueue::IsEmpty() {
    if (Enter() != 0) return true;
    const bool value = queue->IsEmpty();
    Exit();
    return value;
}

bool CSynchronizedQueue::ExceedsThreshold() {
    if (Enter() != 0) return true;
    const bool value = queue->ExceedsThreshold();
    Exit();
    return value;
}

bool CSynchronizedQueue::IsFull() {
    if (Enter() != 0) return true;
    const bool value = queue->IsFull();
    Exit();
    return value;
}

bool CSynchronizedQueue::Overflowed() {
    if (Enter() != 0) return true;
    const bool value = queue->Overflowed();
    Exit();
    return value;
}

int CSynchronizedQueue::GetCount() {
    if (Enter() != 0) return 0;
    const int value = queue->GetCount();
    Exit();
    return value;
}

int CSynchronizedQueue::Requeue(CObject* object) {
    const int entered = Enter();
    if (entered != 0) return entered;
    int result = queue->Requeue(object);
    if (result >= 0) result = NotifyAll();
    Exit();
    return result;
}

int CSynchronizedQueue::Enqueue(CObject* object) {
    const int entered = Enter();
    if (entered != 0) return entered;
    int result = queue->Enqueue(object);
    if (result >= 0) result = NotifyAll();
    Exit();
    return result;
}

CObject* CSynchronizedQueue::Dequeue() {
    if (Enter() != 0) return nullptr;
    CObject* object = queue->Dequeue();
    // Wakes producers waiting for room, even when nothing was taken.
    NotifyAll();
    Exit();
    return object;
}

CObject* CSynchronizedQueue::CheckFront() {
    if (Enter() != 0) return nullptr;
    CObject* object = queue->CheckFront();
    Exit();
    return object;
}

bool CSynchronizedQueue::WaitIfEmpty() {
    if (Enter() != 0) return true;
    if (queue->IsEmpty()) CObject::Wait();
    const bool empty = queue->IsEmpty();
    Exit();
    return empty;
}

bool CSynchronizedQueue::WaitIfEmpty(int milliseconds) {
    if (Enter() != 0) return true;
    if (queue->IsEmpty()) CObject::Wait(milliseconds);
    const bool empty = queue->IsEmpty();
    Exit();
    return empty;
}

bool CSynchronizedQueue::WaitIfFull() {
    if (Enter() != 0) return true;
    if (queue->IsFull()) CObject::Wait();
    const bool full = queue->IsFull();
    Exit();
    return full;
}

CObject* CSynchronizedQueue::CheckFront(int milliseconds) {
    if (Enter() != 0) return nullptr;
    if (queue->IsEmpty()) CObject::Wait(milliseconds);
    CObject* object = queue->CheckFront();
    Exit();
    return object;
}

} // namespace Orvelle::Kiv
