#pragma once

#include "CPoolObject.h"
#include "Media/CPropertyBag.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CLockedDataReference;
class CMediaSampleDataReference;
class CMetadata;

// One unit of a stream on its way between readers, codecs and writers: its
// timing, a hint word, the payload as a data reference, per-sample metadata,
// the sample it was made from, and a property bag. Samples take no lock.
// A pooled sample is reset by ReclaimCleanUp when its last reference goes.
class CMediaSample : public CPoolObject, public IProperties {
public:
    // Without a source every field takes its default. With one: the bag is
    // copied, hint, time and trim are copied, the data reference is shared,
    // the metadata becomes a new collection copied from the source's (empty
    // when the source has none); the original is not copied.
    CMediaSample(unsigned typeId, const CMediaSample* source);
    ~CMediaSample() override;

    // Clears the bag, keeps an in-memory data reference (a buffer reference
    // gets length 0 so its storage can be refilled), drops every other
    // reference and zeroes the timing.
    void ReclaimCleanUp() override;
    // The sample's own duration in time-scale units.
    virtual int GetDuration() const = 0;
    // Decode time plus any composition offset.
    virtual int64_t GetCompositionTime() const;

    // Sets every field to its default without releasing what it held.
    void Initialize();

    int GetHint() const { return hint; }
    int SetHint(int value) {
        hint = value;
        return 0;
    }
    int64_t GetTime() const { return time; }
    int SetTime(int64_t value) {
        time = value;
        return 0;
    }
    int GetTrim() const { return trim; }
    int SetTrim(int value) {
        trim = value;
        return 0;
    }

    // Frames trimmed at the start and at the end.
    void GetCompositionTrim(int& start, int& end) const;
    // RESULT_ARGUMENT_OUT_OF_RANGE when either is negative or both above 0;
    // both 0 leave the trim as it was.
    int SetCompositionTrim(int start, int end);
    // 0 for a sample that is decoded but not shown (negative hint), else the
    // duration less the trimmed frames.
    int GetCompositionDuration() const;
    bool ContainsCompositionTime(int64_t t) const;

    bool HasDataReference() const { return dataReference != nullptr; }
    // With a reference for the caller; null when none.
    CMediaSampleDataReference* GetDataReference() const;
    int SetDataReference(CMediaSampleDataReference* reference);
    // A new locked view over the data reference (empty when there is none);
    // the caller owns it and the bytes stay reachable while it lives.
    CLockedDataReference* GetLockedDataReference() const;

    CMetadata* GetMetadata();
    CMetadata* GetMetadata() const;
    int SetMetadata(CMetadata* value);
    CMediaSample* GetOriginal() const;
    int SetOriginal(CMediaSample* value);

    // Gives the sample its own copies of its caption elements while the
    // other elements stay shared with the samples it was copied from.
    int MakeLocalMetadataCopy();

private:
    void Reset();
    void DropMetadata();

    int hint = 0;
    int64_t time = 0;
    int trim = 0;
    CMediaSampleDataReference* dataReference = nullptr;
    CMetadata* metadata = nullptr;
    CMediaSample* original = nullptr;
};

} // namespace Orvelle::Kiv
