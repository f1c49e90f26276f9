#pragma once

#include "CQueue.h"
#include "Media/CMediaSample.h"

#include <cstdint>

namespace Orvelle::Kiv {

// First-in-first-out queue of samples that keeps the duration consumed so
// far (time) and the duration waiting. No lock: a queue shared between
// threads is wrapped by the caller.
class CMediaSampleQueue : public CQueue {
public:
    // Holds capacity rounded up to a power of two and never grows.
    explicit CMediaSampleQueue(int capacity);

    // Queued at the back; on success its duration joins the waiting duration.
    int Enqueue(CMediaSample* sample);
    // Put back in front: its duration moves from the time back to the waiting duration.
    int Requeue(CMediaSample* sample);
    // The object forms keep the same books, so a synchronised wrapper over
    // this queue counts too; an object that is not a sample counts as 0.
    int Enqueue(CObject* object) override;
    int Requeue(CObject* object) override;
    // The caller owns the returned reference; null when empty.
    CMediaSample* Dequeue() override;
    void Clear() override;

    int64_t GetTime() const { return time; }
    int64_t GetDuration() const { return duration; }

private:
    int64_t time = 0;
    int64_t duration = 0;
};

} // namespace Orvelle::Kiv
