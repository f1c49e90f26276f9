#include "Media/Indexer/CMediaIndexer.h"

#include "CArrayList.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <climits>

namespace Orvelle::Kiv {

namespace {

int64_t DataLength(const CMediaSample* sample) {
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return 0;
    const int64_t length = reference->GetLength();
    reference->Release();
    return length > 0 ? length : 0;
}

// Entries handed out typed: the indexer of a kind only ever stores samples of
// that kind, but a caller may have gone through the untyped AddSample.
template <typename T> int Typed(int result, CMediaSample* sample, T*& out) {
    out = nullptr;
    if (sample == nullptr) return result;
    out = dynamic_cast<T*>(sample);
    if (out == nullptr) {
        sample->Release();
        return RESULT_ERROR;
    }
    return result;
}

} // namespace

// --- any track ---

CMediaIndexer::CMediaIndexer(CMediaProperties* properties)
    : CObject(0), properties(AddReference(properties)),
      samples(new CArrayList<CMediaSample>(InitialCapacity)) {}

CMediaIndexer::~CMediaIndexer() {
    ReleaseReference(samples);
    ReleaseReference(properties);
}

int CMediaIndexer::OnComplete() {
    CAutoLock lock(this);
    complete = true;
    NotifyAll();
    return 0;
}

int CMediaIndexer::Append(CMediaSample* sample) {
    return samples->Add(sample);
}

int CMediaIndexer::AddSample(CMediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    CAutoLock lock(this);
    sample->SetTime(endTime);
    endTime += sample->GetCompositionDuration();
    totalBytes += DataLength(sample);
    return Append(sample);
}

bool CMediaIndexer::IsComplete() {
    CAutoLock lock(this);
    return complete;
}

int64_t CMediaIndexer::GetDuration() {
    CAutoLock lock(this);
    return endTime;
}

double CMediaIndexer::GetDurationInSeconds() {
    const int64_t scale = GetTimeScale();
    CAutoLock lock(this);
    if (scale <= 0) return 0.0;
    return static_cast<double>(endTime) / static_cast<double>(scale);
}

int64_t CMediaIndexer::GetTimeScale() const {
    return properties != nullptr ? properties->GetTimeScale() : -1;
}

CMediaProperties* CMediaIndexer::GetMediaProperties() const {
    return AddReference(properties);
}

int CMediaIndexer::GetSampleCount() {
    CAutoLock lock(this);
    return samples->GetCount();
}

int64_t CMediaIndexer::GetBitRate() {
    const int64_t scale = GetTimeScale();
    CAutoLock lock(this);
    if (endTime <= 0 || scale <= 0) return 0;
    const int64_t bits = totalBytes * 8;
    if (totalBytes > INT64_MAX / 8 || bits > (INT64_MAX - endTime / 2) / scale)
        return static_cast<int64_t>(static_cast<double>(scale) * (static_cast<double>(totalBytes) * 8.0) /
                                        static_cast<double>(endTime) +
                                    0.5);
    return (bits * scale + endTime / 2) / endTime;
}

int CMediaIndexer::BeyondIndexed() const {
    return complete ? RESULT_BEYOND_END_OF_SAMPLES : RESULT_BEYOND_INDEXER_PROGRESS;
}

int CMediaIndexer::GetSample(int n, CMediaSample*& sample) {
    sample = nullptr;
    if (n < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAutoLock lock(this);
    if (n >= samples->GetCount()) return BeyondIndexed();
    sample = samples->Get(n);
    return 0;
}

int CMediaIndexer::GetSampleAtTime(int64_t t, int& n, CMediaSample*& sample) {
    n = -1;
    sample = nullptr;
    if (t < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAutoLock lock(this);
    if (t >= endTime) return BeyondIndexed();
    const int count = samples->GetCount();
    // Entries are in decode order, so composition times are only nearly
    // sorted: a binary search lands close and a local scan finishes.
    auto contains = [&](int i) {
        CMediaSample* entry = samples->Get(i);
        const bool hit = entry->ContainsCompositionTime(t);
        if (hit)
            sample = entry;
        else
            entry->Release();
        return hit;
    };
    n = 0;
    if (count >= 2) {
        int lo = 0;
        int hi = count;
        while (hi - lo >= 2) {
            n = lo + (hi - lo) / 2;
            if (contains(n)) return 0;
            CMediaSample* entry = samples->Get(n);
            const bool before = entry->GetCompositionTime() < t;
            entry->Release();
            if (before)
                lo = n;
            else
                hi = n;
        }
    }
    const int centre = n;
    int missed = 0;
    for (int probe = 0; probe < 2 * count && missed < 32; probe++) {
        // Offsets 0, +1, -1, +2, -2, ...
        const int step = (probe + 1) / 2;
        const int i = probe % 2 == 1 ? centre + step : centre - step;
        if (i < 0 || i >= count) continue;
        n = i;
        if (contains(i)) return 0;
        CMediaSample* entry = samples->Get(i);
        if (entry->GetCompositionDuration() > 0) missed++;
        entry->Release();
    }
    return RESULT_BEYOND_END_OF_SAMPLES;
}

int CMediaIndexer::GetFirstSample(CMediaSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    const int count = samples->GetCount();
    for (int i = 0; i < count; i++) {
        CMediaSample* entry = samples->Get(i);
        if (entry->GetCompositionDuration() > 0 && entry->GetCompositionTime() == 0) {
            sample = entry;
            return 0;
        }
        entry->Release();
    }
    return BeyondIndexed();
}

int CMediaIndexer::GetLastSample(CMediaSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    for (int i = samples->GetCount() - 1; i >= 0; i--) {
        CMediaSample* entry = samples->Get(i);
        const int duration = entry->GetCompositionDuration();
        if (duration > 0 && entry->GetCompositionTime() + duration == endTime) {
            sample = entry;
            return 0;
        }
        entry->Release();
    }
    return BeyondIndexed();
}

// --- video ---

CVideoIndexer::CVideoIndexer(CVideoProperties* properties)
    : CMediaIndexer(properties), videoProperties(new CVideoProperties(properties)) {}

CVideoIndexer::~CVideoIndexer() {
    for (CVideoSample* sample : pending)
        sample->Release();
    ReleaseReference(videoProperties);
}

int CVideoIndexer::OnComplete() {
    CAutoLock lock(this);
    const int result = OnGroupComplete();
    if (result < 0) return result;
    return CMediaIndexer::OnComplete();
}

int CVideoIndexer::AddSample(CVideoSample* sample) {
    if (sample == nullptr) return OnComplete();
    CAutoLock lock(this);
    if (sample->GetPictureType() != 0) {
        predictive = true;
    } else {
        const int result = OnGroupComplete();
        if (result < 0) return result;
    }
    pending.push_back(AddReference(sample));
    return 0;
}

int CVideoIndexer::OnGroupComplete() {
    if (pending.empty()) return 0;
    const int64_t frameDuration = videoProperties->GetFrameDuration();
    int64_t t = 0;
    for (CVideoSample* sample : pending) {
        int result = sample->SetTime(t);
        if (result < 0) return result;
        const int64_t d = sample->GetDuration() != 0 ? sample->GetDuration() : frameDuration;
        totalBytes += DataLength(sample);
        result = Append(sample);
        if (result < 0) return result;
        t += d;
    }
    std::stable_sort(pending.begin(), pending.end(), [](const CVideoSample* a, const CVideoSample* b) {
        const int64_t ca = a->GetCompositionTime();
        const int64_t cb = b->GetCompositionTime();
        if (ca != cb) return ca < cb;
        return a->GetCompositionOffset() < b->GetCompositionOffset();
    });
    for (CVideoSample* sample : pending) {
        int result = sample->SetTime(endTime - sample->GetCompositionOffset());
        if (result == 0) result = sample->SetFrameNumber(fields / 2);
        if (result < 0) return result;
        const int duration = sample->GetCompositionDuration();
        if (duration > 0) {
            endTime += duration;
            fields += sample->GetPictureStructure() == 0 ? 2 : 1;
        }
    }
    for (CVideoSample* sample : pending)
        sample->Release();
    pending.clear();
    NotifyAll();
    return 0;
}

int CVideoIndexer::GetSample(int n, CVideoSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSample(n, entry);
    return Typed(result, entry, sample);
}

int CVideoIndexer::GetSampleAtTime(int64_t t, int& n, CVideoSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSampleAtTime(t, n, entry);
    return Typed(result, entry, sample);
}

CVideoProperties* CVideoIndexer::GetProperties() const {
    return AddReference(videoProperties);
}

int CVideoIndexer::GetFrameCount() {
    CAutoLock lock(this);
    return fields / 2;
}

bool CVideoIndexer::HasPredictiveSamples() {
    CAutoLock lock(this);
    return predictive;
}

int CVideoIndexer::GetNextMinimumPresentationTime(int n, int64_t& time) {
    CAutoLock lock(this);
    const int count = samples->GetCount();
    if (n < 0 || n >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
    time = INT64_MAX;
    int presented = 0;
    for (int i = n; i < count && presented < 16; i++) {
        CMediaSample* entry = samples->Get(i);
        time = std::min(time, entry->GetCompositionTime());
        if (entry->GetCompositionDuration() > 0) presented++;
        entry->Release();
    }
    return 0;
}

// --- audio ---

CAudioIndexer::CAudioIndexer(CAudioProperties* properties)
    : CMediaIndexer(properties), audioProperties(new CAudioProperties(properties)) {}

CAudioIndexer::~CAudioIndexer() {
    ReleaseReference(audioProperties);
}

int CAudioIndexer::AddSample(CAudioSample* sample) {
    if (sample == nullptr) return OnComplete();
    return CMediaIndexer::AddSample(sample);
}

int CAudioIndexer::GetSample(int n, CAudioSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSample(n, entry);
    return Typed(result, entry, sample);
}

int CAudioIndexer::GetSampleAtTime(int64_t t, int& n, CAudioSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSampleAtTime(t, n, entry);
    return Typed(result, entry, sample);
}

int CAudioIndexer::GetDecodeStart(int n, int packets) {
    CAutoLock lock(this);
    int first = std::clamp(n - std::max(packets, 0), 0, samples->GetCount());
    while (first > 0) {
        CMediaSample* entry = samples->Get(first - 1);
        const bool shown = entry->GetHint() >= 0;
        entry->Release();
        if (shown) break;
        first--;
    }
    return first;
}

CAudioProperties* CAudioIndexer::GetProperties() const {
    return AddReference(audioProperties);
}

// --- subtitles ---

CSubtitleIndexer::CSubtitleIndexer(CSubtitleProperties* properties)
    : CMediaIndexer(properties), subtitleProperties(new CSubtitleProperties(properties)) {}

CSubtitleIndexer::~CSubtitleIndexer() {
    ReleaseReference(subtitleProperties);
}

int CSubtitleIndexer::AddSample(CSubtitleSample* sample) {
    if (sample == nullptr) return OnComplete();
    return CMediaIndexer::AddSample(sample);
}

int CSubtitleIndexer::GetSample(int n, CSubtitleSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSample(n, entry);
    return Typed(result, entry, sample);
}

int CSubtitleIndexer::GetSampleAtTime(int64_t t, int& n, CSubtitleSample*& sample) {
    CMediaSample* entry = nullptr;
    const int result = CMediaIndexer::GetSampleAtTime(t, n, entry);
    return Typed(result, entry, sample);
}

CSubtitleProperties* CSubtitleIndexer::GetProperties() const {
    return AddReference(subtitleProperties);
}

} // namespace Orvelle::Kiv
