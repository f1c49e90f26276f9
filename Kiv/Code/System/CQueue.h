#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CSynchronizedQueue;

// First-in-first-out ring of object pointers with a power-of-two capacity that
// may double up to a limit. Each occupied slot holds a counted reference. No lock.
class CQueue : public CObject {
public:
    // Capacity 2^exponent, never growing. Exponents run from 0 to 30.
    explicit CQueue(int exponent);
    // Capacity 2^initial, doubling up to 2^maximum.
    CQueue(int initialExponent, int maximumExponent);
    ~CQueue() override;

    // A new wrapper that serialises every operation on its own monitor; the
    // caller owns it. Null for a null queue.
    static CSynchronizedQueue* Synchronized(CQueue* queue);

    virtual bool IsSynchronized();
    virtual int GetCapacity();
    virtual int GetThreshold();
    // Clamped to 0..capacity; returns the stored value.
    virtual int SetThreshold(int threshold);
    virtual void Clear();
    virtual bool Underflowed();
    virtual bool IsEmpty();
    virtual bool ExceedsThreshold();
    virtual bool IsFull();
    virtual bool Overflowed();
    virtual int GetCount();
    // Puts the object in front, so it is the next one taken.
    virtual int Requeue(CObject* object);
    virtual int Enqueue(CObject* object);
    // The front object; the queue's reference passes to the caller. Null when empty.
    virtual CObject* Dequeue();
    // The front object with an added reference; it stays queued.
    virtual CObject* CheckFront();

private:
    void Grow();
    int Slot(int position) const { return position & (capacity - 1); }
    int Count() const { return static_cast<int>(static_cast<unsigned>(tail) - static_cast<unsigned>(head)); }

    int exponent;
    int maximumExponent;
    int capacity;
    int threshold;
    CObject** slots;
    // Position counters. They wrap around, so arithmetic on them is done unsigned.
    int tail = 0;
    int head = 0;
    bool overflowed = false;
    bool underflowed = false;
};

} // namespace Orvelle::Kiv
