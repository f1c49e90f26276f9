#include "Media/CMediaSampleQueue.h"

#include "Media/CMediaSample.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

int ExponentFor(int capacity) {
    int exponent = 0;
    while (exponent < 30 && (1 << exponent) < capacity)
        ++exponent;
    return exponent;
}

int64_t DurationOf(const CMediaSample* sample) {
    return sample != nullptr ? sample->GetDuration() : 0;
}

} // namespace

CMediaSampleQueue::CMediaSampleQueue(int capacity) : CQueue(ExponentFor(capacity)) {}

int CMediaSampleQueue::Enqueue(CMediaSample* sample) {
    const int result = CQueue::Enqueue(sample);
    if (result >= 0) duration += DurationOf(sample);
    return result;
}

int CMediaSampleQueue::Requeue(CMediaSample* sample) {
    const int result = CQueue::Requeue(sample);
    if (result >= 0) {
        duration += DurationOf(sample);
        time -= DurationOf(sample);
    }
    return result;
}

// Only samples (or null) go in, so Dequeue can hand back samples.
int CMediaSampleQueue::Enqueue(CObject* object) {
    auto* sample = dynamic_cast<CMediaSample*>(object);
    if (object != nullptr && sample == nullptr) return RESULT_TYPE_MISMATCH;
    return Enqueue(sample);
}

int CMediaSampleQueue::Requeue(CObject* object) {
    auto* sample = dynamic_cast<CMediaSample*>(object);
    if (object != nullptr && sample == nullptr) return RESULT_TYPE_MISMATCH;
    return Requeue(sample);
}

CMediaSample* CMediaSampleQueue::Dequeue() {
    auto* sample = static_cast<CMediaSample*>(CQueue::Dequeue());
    if (sample != nullptr) {
        const int64_t length = sample->GetDuration();
        time += length;
        duration -= length;
    }
    return sample;
}

void CMediaSampleQueue::Clear() {
    time = 0;
    duration = 0;
    CQueue::Clear();
}

} // namespace Orvelle::Kiv
