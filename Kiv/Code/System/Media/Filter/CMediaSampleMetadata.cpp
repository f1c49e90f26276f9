#include "Media/Filter/CMediaSampleMetadata.h"

#include "Media/CAudioSample.h"
#include "Media/CMetadata.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CMediaSampleMetadata::CMediaSampleMetadata(CMediaSample* sample, CMetadata* given) : CObject(0) {
    if (given != nullptr) {
        metadata = AddReference(given);
    } else if (sample != nullptr) {
        metadata = sample->GetMetadata();
    }
    if (metadata == nullptr) metadata = new CMetadata();
    if (sample == nullptr) return;
    original = sample->GetOriginal();
    duration = sample->GetDuration();
    time = sample->GetTime();
    hint = sample->GetHint();
    trim = sample->GetTrim();
}

CMediaSampleMetadata::~CMediaSampleMetadata() {
    ReleaseReference(metadata);
    ReleaseReference(original);
}

CMetadata* CMediaSampleMetadata::GetMetadata() const {
    return AddReference(metadata);
}

void CMediaSampleMetadata::SetMetadata(CMetadata* value) {
    CMetadata* previous = metadata;
    metadata = AddReference(value);
    ReleaseReference(previous);
}

CVideoSampleMetadata::CVideoSampleMetadata(CVideoSample* sample, CMetadata* given)
    : CMediaSampleMetadata(sample, given) {
    if (sample == nullptr) return;
    compositionOffset = sample->GetCompositionOffset();
    frameNumber = sample->GetFrameNumber();
    pictureType = sample->GetPictureType();
    pictureStructure = sample->GetPictureStructure();
}

CAudioSampleMetadata::CAudioSampleMetadata(CAudioSample* sample, CMetadata* given)
    : CMediaSampleMetadata(sample, given) {
    if (sample == nullptr) return;
    packets = sample->GetPackets();
    frames = sample->GetFrames();
}

CVideoSampleMetadataQueue::CVideoSampleMetadataQueue(int capacity)
    : CObject(0), displayOrder(new CGenericQueue<CMetadata>(capacity)),
      records(new CHashTable<CValue<int>, CVideoSampleMetadata>(7u)) {}

CVideoSampleMetadataQueue::~CVideoSampleMetadataQueue() {
    ReleaseReference(displayOrder);
    ReleaseReference(records);
}

int CVideoSampleMetadataQueue::Enqueue(CVideoSampleMetadata* record) {
    if (record == nullptr) return RESULT_NULL_POINTER;
    CMetadata* frameBound = nullptr;
    CMetadata* displayOrdered = nullptr;
    CMetadata* collection = record->GetMetadata();
    if (collection != nullptr) {
        if (collection->Split(frameBound, displayOrdered) < 0) {
            // Keep everything with the frame rather than lose it.
            ReleaseReference(frameBound);
            ReleaseReference(displayOrdered);
            frameBound = AddReference(collection);
            displayOrdered = nullptr;
        }
        collection->Release();
    }
    record->SetMetadata(frameBound);
    ReleaseReference(frameBound);

    const int id = nextId++;
    CValue<int>* key = new CValue<int>(id);
    {
        CAutoLock lock(displayOrder);
        // A full display-order queue drops the element.
        if (displayOrdered != nullptr) displayOrder->Enqueue(displayOrdered);
        records->Set(key, record);
    }
    key->Release();
    ReleaseReference(displayOrdered);
    return id;
}

CVideoSampleMetadata* CVideoSampleMetadataQueue::Dequeue(int id) {
    CValue<int>* key = new CValue<int>(id);
    CVideoSampleMetadata* record = nullptr;
    {
        CAutoLock lock(displayOrder);
        record = records->Get(key);
        if (record != nullptr) {
            records->Remove(key);
            CMetadata* taken = displayOrder->Dequeue();
            CMetadata* held = record->GetMetadata();
            if (held != nullptr) {
                if (taken != nullptr) held->Merge(taken);
                held->Release();
            } else {
                record->SetMetadata(taken);
            }
            ReleaseReference(taken);
        }
    }
    key->Release();
    return record;
}

void CVideoSampleMetadataQueue::Clear() {
    nextId = 0;
    displayOrder->Clear();
    records->Clear();
}

} // namespace Orvelle::Kiv
