#include "Media/Container/CContainerMedia.h"

#include "Media/CMediaSample.h"
#include "Media/Container/CAudioChannelCodingAnalyzer.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// The smallest power of two not below size; one slot for 1 or less.
int QueueCapacity(int size) {
    int capacity = 1;
    while (capacity < size && capacity < (1 << 30))
        capacity <<= 1;
    return capacity;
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
    return 0;
}

int CContainerMedia::EndIndex() {
    CAutoLock lock(owner);
    ReleaseReference(queue);
    queue = nullptr;
    return 0;
}

int CContainerMedia::AddSample(CMediaSample* sample) {
    CAutoLock lock(owner);
    for (;;) {
        if (queue == nullptr) return RESULT_ERROR;
        if (!queue->IsFull()) break;
        if (!owner->IsReady()) return RESULT_ERROR;
        owner->Wait();
    }
    // Only a queue that was empty can have a consumer waiting on it.
    const bool wasEmpty = queue->IsEmpty();
    int result = queue->Enqueue(sample);
    if (result < 0) return result;
    return wasEmpty ? owner->NotifyAll() : 0;
}

int CContainerMedia::GetSample(CMediaSample*& sample) {
    sample = nullptr;
    CAutoLock lock(owner);
    for (;;) {
        if (queue == nullptr) return 0;
        if (!queue->IsEmpty()) break;
        if (!owner->IsReady()) return 0;
        owner->Wait();
    }
    // Only a queue that was full can have a producer waiting on it.
    const bool wasFull = queue->IsFull();
    sample = queue->Dequeue();
    // The end marker: the track is over and nothing waits any more.
    if (sample == nullptr) {
        queue->Release();
        queue = nullptr;
    }
    return wasFull || sample == nullptr ? owner->NotifyAll() : 0;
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
