#pragma once

#include "CObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CContainer;
class CContainerReader;
class CContainerWriter;
class CMediaSample;
class CMediaSampleQueue;

// One track of a container: a bounded queue of samples between the thread
// that indexes or writes and the one that consumes, guarded by the owner
// container's monitor so one NotifyAll wakes both sides of every track.
class CContainerMedia : public CObject {
public:
    explicit CContainerMedia(CContainer* owner);
    ~CContainerMedia() override;

    // A new queue of the owner's queue size rounded up to a power of two.
    virtual int BeginIndex();
    virtual int EndIndex();
    virtual bool IsReady() = 0;

    // Waits while the queue is empty and the owner ready; no sample at the end.
    int GetSample(CMediaSample*& sample);
    // Waits while the queue is full and the owner ready; a null sample ends the track.
    int AddSample(CMediaSample* sample);
    // The samples GetSample would hand out one by one until their durations
    // reach budget (or the track ends, or the owner stops), appended to list
    // with one wake-up of the caller instead of one per sample: it sleeps until
    // the queue holds the whole budget, fills up or ends. list owns the samples.
    // A track that gets nothing for a while as another track's producer waits
    // on its full queue gives up its pass, so that one silent track never
    // holds the other tracks' samples back.
    int TakeSamples(int64_t budget, std::vector<CMediaSample*>& list);
    // How long "a while" is for TakeSamples; the owner's "silence_limit" (3 s)
    // from BeginIndex on unless set.
    void SetSilenceLimit(int milliseconds) { silenceLimit = milliseconds; }

    CContainer* GetOwner() const { return owner; }

protected:
    CContainer* owner;
    CMediaSampleQueue* queue = nullptr;

private:
    // Drops the queue once its end marker is taken.
    void EndQueue();
    // Wakes a producer the consumer owes room, before the consumer sleeps.
    int WakeOwedProducer();

    // What a TakeSamples caller sleeps for: the queued duration that wakes
    // it; 0 when it is not asleep.
    int64_t wanted = 0;
    int silenceLimit = 3000;
    // The end marker is queued.
    bool ending = false;
    // This track's producer waits on its full queue.
    bool producerBlocked = false;
    // This track stopped getting samples while another track's producer was
    // held up: its passes take what there is until a sample comes again.
    bool fallenSilent = false;
};

class CContainerMediaReader : public CContainerMedia {
public:
    explicit CContainerMediaReader(CContainerReader* reader);
    // True when GetSample would not wait.
    bool IsReady() override;

protected:
    CContainerReader* reader;
};

class CContainerMediaWriter : public CContainerMedia {
public:
    explicit CContainerMediaWriter(CContainerWriter* writer);
    // True when AddSample would not wait.
    bool IsReady() override;

protected:
    CContainerWriter* writer;
};

// A pass over samples of an opened container.
class CContainerAnalyzer : public CObject {
public:
    CContainerAnalyzer(uint32_t code, CContainerReader* reader);
    ~CContainerAnalyzer() override;

    // No analyzer is made for a code nothing here knows.
    static CContainerAnalyzer* Create(CContainerReader* reader, uint32_t code);

    virtual int Begin() = 0;
    virtual int AnalyzeVideoSample(CMediaSample* sample);
    virtual int AnalyzeAudioSample(int media, CMediaSample* sample);
    virtual bool IsComplete() = 0;
    virtual int End() = 0;

protected:
    CContainerReader* reader;
};

} // namespace Orvelle::Kiv
