#pragma once

#include "CQueue.h"

namespace Orvelle::Kiv {

// A CQueue behind its own monitor, for producers and consumers on different
// threads. Every change wakes every waiter; the waits are single, so a caller
// that needs a guarantee loops on them.
class CSynchronizedQueue : public CQueue {
public:
    // Wraps the queue with a reference of its own (an empty queue for null).
    explicit CSynchronizedQueue(CQueue* queue);
    explicit CSynchronizedQueue(int exponent);
    CSynchronizedQueue(int initialExponent, int maximumExponent);
    ~CSynchronizedQueue() override;

    // Enter the monitor, wait once on it, exit.
    bool Wait() override;
    bool Wait(int milliseconds) override;

    bool IsSynchronized() override;
    int GetCapacity() override;
    int GetThreshold() override;
    int SetThreshold(int threshold) override;
    void Clear() override;
    bool Underflowed() override;
    bool IsEmpty() override;
    bool ExceedsThreshold() override;
    bool IsFull() override;
    bool Overflowed() override;
    int GetCount() override;
    int Requeue(CObject* object) override;
    int Enqueue(CObject* object) override;
    CObject* Dequeue() override;
    CObject* CheckFront() override;

    // Waits once when the queue is empty; true when it is still empty.
    bool WaitIfEmpty();
    bool WaitIfEmpty(int milliseconds);
    // Waits once when the queue is full; true when it is still full.
    bool WaitIfFull();
    // Waits once, up to the time-out, when the queue is empty; then the front
    // object with a reference, or null.
    CObject* CheckFront(int milliseconds);

private:
    CQueue* queue;
};

} // namespace Orvelle::Kiv
