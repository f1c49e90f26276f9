#include "Media/Container/CContainerMedia.h"

#include "Media/CMediaSample.h"
#include "Media/Container/CAudioChannelCodingAnalyzer.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <chrono>

namespace Orvelle::Kiv {

namespace {

// The smallest power of two not below size; one slot for 1 or less.
int QueueCapacity(int size) {
    int capacity = 1;
    while (capacity < size && capacity < (1 << 30))
        capacity <<= 1;
    return capacity;
}

// How much of a full queue's room its waiting producer is woken for: a
// quarter of the queue, at most 32 samples.
int RoomRun(int capacity) {
    return std::max(1, std::min(capacity / 4, 32));
}

} // namespace

CContainerMedia::CContainerMedia(CContainer* owner) : CObject(0), owner(owner) {}

CContainerMedia::~CContainerMedia() {
    ReleaseReference(queue);
}

int CContainerMedia::BeginIndex() {
    CAutoLock lock(owner);
    ReleaseReference(queue);
    queue = new CMediaSampleQueue(QueueCapacity(owner->GetQueueSize()));
    silenceLimit = owner->GetSilenceLimit();
    wanted = 0;
    ending = false;
    return 0;
}

int CContainerMedia::EndIndex() {
    CAutoLock lock(owner);
    ReleaseReference(queue);
    queue = nullptr;
    ending = false;
    return 0;
}

int CContainerMedia::AddSample(CMediaSample* sample) {
    CAutoLock lock(owner);
    for (;;) {
        if (queue == nullptr) return RESULT_ERROR;
        if (!queue->IsFull()) break;
        if (!owner->IsReady()) return RESULT_ERROR;
        // A consumer asleep on another track learns that this one is held up,
        // and not only from the first producer held: one woken but not yet
        // run still counts, so the count can be past one while a consumer
        // sleeps that saw no other track held.
        producerBlocked = true;
        owner->AddBlockedProducers(1);
        owner->NotifyAll();
        owner->Wait();
        owner->AddBlockedProducers(-1);
        producerBlocked = false;
    }
    // Only a queue that was empty can have a consumer waiting on it; one
    // that waits for a batch is woken once the batch is there.
    const bool wasEmpty = queue->IsEmpty();
    int result = queue->Enqueue(sample);
    if (result < 0) return result;
    if (sample == nullptr) ending = true;
    fallenSilent = false;
    const bool wake = wanted > 0 ? queue->GetDuration() >= wanted || queue->IsFull() || ending : wasEmpty;
    return wake ? owner->NotifyAll() : 0;
}

int CContainerMedia::WakeOwedProducer() {
    // A producer told of no room yet is told before the consumer sleeps: it
    // may hold the samples the consumer waits for.
    return owner->TakeRoomOwed() ? owner->NotifyAll() : 0;
}

void CContainerMedia::EndQueue() {
    queue->Release();
    queue = nullptr;
    ending = false;
}

int CContainerMedia::GetSample(CMediaSample*& sample) {
    sample = nullptr;
    CAutoLock lock(owner);
    for (;;) {
        if (queue == nullptr) return 0;
        if (!queue->IsEmpty()) break;
        if (!owner->IsReady()) return 0;
        if (const int result = WakeOwedProducer(); result < 0) return result;
        owner->Wait();
    }
    // Only a queue that was full can have a producer waiting on it.
    const bool wasFull = queue->IsFull();
    sample = queue->Dequeue();
    // The end marker: the track is over and nothing waits any more.
    if (sample == nullptr) {
        EndQueue();
        owner->TakeRoomOwed();
        return owner->NotifyAll();
    }
    if (!owner->WakesProducersInRuns()) return wasFull ? owner->NotifyAll() : 0;
    // The producer waiting on the full queue is woken once a run of samples
    // is free rather than at every sample, so that a producer ahead of this
    // caller fills the queue in runs instead of trading a wake-up with it
    // for every sample. Room taken from a full queue is owed whether or not
    // its producer waits in AddSample: a client may wait for it in
    // WaitForMedia, which no producerBlocked shows.
    if (wasFull) owner->OweRoom();
    if (owner->IsRoomOwed() && queue->GetCount() + RoomRun(queue->GetCapacity()) <= queue->GetCapacity()) {
        owner->TakeRoomOwed();
        return owner->NotifyAll();
    }
    return 0;
}

int CContainerMedia::TakeSamples(int64_t budget, std::vector<CMediaSample*>& list) {
    using Clock = std::chrono::steady_clock;
    // How long a track may keep another track's producer waiting before its
    // pass gives up: far longer than a producer's hiccup, short against what
    // a recording cut short may lose.
    const auto silence = std::chrono::milliseconds(silenceLimit);
    CAutoLock lock(owner);
    Clock::time_point heldSince{};
    while (budget > 0 && queue != nullptr) {
        const bool ready = owner->IsReady();
        const bool othersHeld = owner->GetBlockedProducers() > (producerBlocked ? 1 : 0);
        if (!othersHeld) {
            heldSince = {};
        } else if (!fallenSilent) {
            const Clock::time_point now = Clock::now();
            if (heldSince == Clock::time_point{}) heldSince = now;
            if (now - heldSince >= silence) fallenSilent = true;
        }
        const bool giveUp = othersHeld && fallenSilent;
        if (queue->IsEmpty() && (!ready || giveUp)) break;
        if (!queue->IsEmpty() &&
            (!ready || ending || giveUp || queue->IsFull() || queue->GetDuration() >= budget)) {
            // A producer may wait on a full queue: it is woken once the
            // batch is out, before this caller sleeps again.
            const bool wasFull = queue->IsFull();
            bool ended = false;
            while (budget > 0 && !queue->IsEmpty()) {
                CMediaSample* sample = queue->Dequeue();
                if (sample == nullptr) {
                    EndQueue();
                    ended = true;
                    break;
                }
                list.push_back(sample);
                budget -= sample->GetDuration();
            }
            if (wasFull || ended) {
                const int result = owner->NotifyAll();
                if (result < 0) return result;
            }
            continue;
        }
        wanted = budget;
        if (const int result = WakeOwedProducer(); result < 0) return result;
        if (othersHeld) {
            const auto left = silence - (Clock::now() - heldSince);
            owner->Wait(std::max(
                1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count())));
        } else {
            owner->Wait();
        }
        wanted = 0;
    }
    return 0;
}

CContainerMediaReader::CContainerMediaReader(CContainerReader* reader)
    : CContainerMedia(reader), reader(reader) {}

bool CContainerMediaReader::IsReady() {
    CAutoLock lock(reader);
    return queue == nullptr || !queue->IsEmpty() || !reader->IsReady();
}

CContainerMediaWriter::CContainerMediaWriter(CContainerWriter* writer)
    : CContainerMedia(writer), writer(writer) {}

bool CContainerMediaWriter::IsReady() {
    CAutoLock lock(writer);
    return queue == nullptr || !queue->IsFull() || !writer->IsReady();
}

CContainerAnalyzer::CContainerAnalyzer(uint32_t code, CContainerReader* reader)
    : CObject(code), reader(AddReference(reader)) {}

CContainerAnalyzer::~CContainerAnalyzer() {
    ReleaseReference(reader);
}

CContainerAnalyzer* CContainerAnalyzer::Create(CContainerReader* reader, uint32_t code) {
    if (reader == nullptr || code != CAudioChannelCodingAnalyzer::Code) return nullptr;
    return new CAudioChannelCodingAnalyzer(reader);
}

int CContainerAnalyzer::AnalyzeVideoSample(CMediaSample*) {
    return 0;
}

int CContainerAnalyzer::AnalyzeAudioSample(int, CMediaSample*) {
    return 0;
}

} // namespace Orvelle::Kiv
