#pragma once

#include "CObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CAudioSample;
class CMediaProperties;
class CMediaSample;
class CSubtitleProperties;
class CSubtitleSample;
class CVideoProperties;
class CVideoSample;
template <typename T> class CArrayList;

// The index of one track: its light samples (times, durations, flags and
// where the bytes lie, not the bytes) in decode order, re-timed onto a time
// line without gaps that starts at 0. Written by the index thread only and
// read by any number of threads, all under the indexer's monitor.
class CMediaIndexer : public CObject {
public:
    static constexpr int InitialCapacity = 54000;

    // Shares the properties (a reference is kept, they are not copied).
    explicit CMediaIndexer(CMediaProperties* properties);
    ~CMediaIndexer() override;

    virtual int OnComplete();

    // Lays the sample after the ones already indexed.
    int AddSample(CMediaSample* sample);
    bool IsComplete();
    int64_t GetDuration();
    double GetDurationInSeconds();
    // -1 without properties; no lock.
    int64_t GetTimeScale() const;
    // With a reference added; no lock.
    CMediaProperties* GetMediaProperties() const;
    int GetSampleCount();
    int64_t GetBitRate();
    int GetSample(int n, CMediaSample*& sample);
    // The entry whose presented span holds t, and its number.
    int GetSampleAtTime(int64_t t, int& n, CMediaSample*& sample);
    int GetFirstSample(CMediaSample*& sample);
    int GetLastSample(CMediaSample*& sample);

protected:
    // The answer for a query past the indexed entries.
    int BeyondIndexed() const;
    // Callers hold the monitor.
    int Append(CMediaSample* sample);

    CMediaProperties* properties;
    CArrayList<CMediaSample>* samples;
    bool complete = false;
    int64_t endTime = 0;
    int64_t totalBytes = 0;
};

// Video pictures arrive in decode order; each group of pictures (a key
// picture and the predicted ones after it) is laid out in presentation order
// once the next key picture or the track's end closes it.
class CVideoIndexer : public CMediaIndexer {
public:
    // Takes its own copy of the properties for GetProperties.
    explicit CVideoIndexer(CVideoProperties* properties);
    ~CVideoIndexer() override;

    int OnComplete() override;
    // None ends the track.
    int AddSample(CVideoSample* sample);
    int GetSample(int n, CVideoSample*& sample);
    int GetSampleAtTime(int64_t t, int& n, CVideoSample*& sample);
    // With a reference added.
    CVideoProperties* GetProperties() const;
    int GetFrameCount();
    bool HasPredictiveSamples();
    // The earliest presentation time among entries n, n+1, ... up to the 16th
    // presented one.
    int GetNextMinimumPresentationTime(int n, int64_t& time);

private:
    int OnGroupComplete();

    CVideoProperties* videoProperties;
    std::vector<CVideoSample*> pending;
    int32_t fields = 0;
    bool predictive = false;
};

class CAudioIndexer : public CMediaIndexer {
public:
    explicit CAudioIndexer(CAudioProperties* properties);
    ~CAudioIndexer() override;

    // None ends the track.
    int AddSample(CAudioSample* sample);
    int GetSample(int n, CAudioSample*& sample);
    int GetSampleAtTime(int64_t t, int& n, CAudioSample*& sample);
    // Where decoding starts so that entry n comes out right: packets entries
    // earlier, and further back over the decoded-but-not-shown entries just
    // before those (the pre-roll the container gives an edit's start).
    int GetDecodeStart(int n, int packets);
    CAudioProperties* GetProperties() const;

private:
    CAudioProperties* audioProperties;
};

class CSubtitleIndexer : public CMediaIndexer {
public:
    explicit CSubtitleIndexer(CSubtitleProperties* properties);
    ~CSubtitleIndexer() override;

    int AddSample(CSubtitleSample* sample);
    int GetSample(int n, CSubtitleSample*& sample);
    int GetSampleAtTime(int64_t t, int& n, CSubtitleSample*& sample);
    CSubtitleProperties* GetProperties() const;

private:
    CSubtitleProperties* subtitleProperties;
};

} // namespace Orvelle::Kiv
