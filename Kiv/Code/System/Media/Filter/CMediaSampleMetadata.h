#pragma once

#include "CGenericQueue.h"
#include "CHashTable.h"
#include "CObject.h"
#include "CValue.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioSample;
class CMediaSample;
class CMetadata;
class CVideoSample;

// The timing and metadata of one input sample, kept while a codec works on it.
class CMediaSampleMetadata : public CObject {
public:
    // Takes the given collection (a reference added), else the sample's own,
    // else a new empty one; timing is read from the sample (null: all zero).
    CMediaSampleMetadata(CMediaSample* sample, CMetadata* metadata = nullptr);
    ~CMediaSampleMetadata() override;

    // With a reference for the caller.
    CMetadata* GetMetadata() const;
    // Replaces the collection; null allowed.
    void SetMetadata(CMetadata* value);
    // Borrowed.
    CMediaSample* GetOriginal() const { return original; }
    int GetDuration() const { return duration; }
    int64_t GetTime() const { return time; }
    int GetHint() const { return hint; }
    int GetTrim() const { return trim; }

    CMediaSampleMetadata(const CMediaSampleMetadata&) = delete;
    CMediaSampleMetadata& operator=(const CMediaSampleMetadata&) = delete;

private:
    CMetadata* metadata = nullptr;
    CMediaSample* original = nullptr;
    int duration = 0;
    int64_t time = 0;
    int hint = 0;
    int trim = 0;
};

class CVideoSampleMetadata : public CMediaSampleMetadata {
public:
    CVideoSampleMetadata(CVideoSample* sample, CMetadata* metadata = nullptr);

    int GetCompositionOffset() const { return compositionOffset; }
    int GetFrameNumber() const { return frameNumber; }
    int GetPictureType() const { return pictureType; }
    int GetPictureStructure() const { return pictureStructure; }

private:
    int compositionOffset = 0;
    int frameNumber = 0;
    int pictureType = 0;
    int pictureStructure = 0;
};

class CAudioSampleMetadata : public CMediaSampleMetadata {
public:
    CAudioSampleMetadata(CAudioSample* sample, CMetadata* metadata = nullptr);

    int GetPackets() const { return packets; }
    int GetFrames() const { return frames; }

private:
    int packets = 0;
    int frames = 0;
};

// Per-frame records by id plus the display-ordered metadata in output order,
// so metadata survives a codec that reorders frames.
class CVideoSampleMetadataQueue : public CObject {
public:
    explicit CVideoSampleMetadataQueue(int capacity);
    ~CVideoSampleMetadataQueue() override;

    // Splits the record's collection, stores the record and returns its id.
    int Enqueue(CVideoSampleMetadata* record);
    // The record of the id (a reference for the caller) with the oldest
    // display-ordered metadata merged in; null for an unknown id.
    CVideoSampleMetadata* Dequeue(int id);
    // Next id back to 0, both queues emptied.
    void Clear();

    int GetNextId() const { return nextId; }
    int GetDisplayOrderCount() const { return displayOrder->GetCount(); }
    int GetRecordCount() const { return static_cast<int>(records->GetCount()); }

    CVideoSampleMetadataQueue(const CVideoSampleMetadataQueue&) = delete;
    CVideoSampleMetadataQueue& operator=(const CVideoSampleMetadataQueue&) = delete;

private:
    CGenericQueue<CMetadata>* displayOrder;
    CHashTable<CValue<int>, CVideoSampleMetadata>* records;
    int nextId = 0;
};

} // namespace Orvelle::Kiv
