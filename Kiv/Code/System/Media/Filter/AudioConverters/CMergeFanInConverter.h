#pragma once

#include "Media/Filter/AudioConverters/CAudioFanInConverter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSampleQueue;
class CMergeFanInConverter;

// One output channel's share of one input channel: a gain, or a ±90 degree
// phase shift by a Hilbert filter.
class CMergeMix : public CObject {
public:
    static constexpr int Taps = 27;
    static constexpr int Delay = 14; // one more than the filter's centre tap

    CMergeMix(int source, int destination, float gain, int phase);

    int GetSource() const { return source; }
    int GetDestination() const { return destination; }
    float GetGain() const { return gain; }
    bool HasFilter() const { return filtered; }

    // Adds this mix's contribution of the source plane (frames values) to target.
    void Mix(const float* source, float* target, int frames, float* scratch, bool delayed);

private:
    int source;
    int destination;
    float gain;
    int phase;
    bool filtered = false;
    float taps[Taps] = {};
    // The filter's past inputs, or the delayed frames of a plain mix.
    float line[Taps] = {};
};

// A bit-exact copy of one input channel to one output channel.
class CMergeRoute : public CObject {
public:
    CMergeRoute(int source, int destination) : CObject(0), source(source), destination(destination) {}

    int GetSource() const { return source; }
    int GetDestination() const { return destination; }
    void Route(const uint32_t* source, uint32_t* target, int frames, bool delayed);

private:
    int source;
    int destination;
    uint32_t carry[CMergeMix::Delay] = {};
};

// One input track of the merge converter: its queue of pending samples and
// the mixes and routes its Begin builds from the track's properties.
class CMergeTrack : public CConverterTrack {
public:
    static constexpr int Slots = 32;
    static constexpr int QueueCapacity = 16384;

    CMergeTrack(CMergeFanInConverter* converter, int index, const CAudioProperties* properties);
    ~CMergeTrack() override;

    int Begin() override;
    // Fills frames frames of every channel, planar (channel c at c * frames), from the queue.
    int GetDeinterleavedSample(float* planes, int frames);
    int CreateOutputProperties(CAudioProperties*& out) const;

    CMediaSampleQueue* GetQueue() const { return queue; }
    int GetReadOffset() const { return readOffset; }
    void SetReadOffset(int value) { readOffset = value; }
    int GetChannels() const;
    CMergeMix* GetMix(int slot) const { return mixes[slot]; }
    CMergeRoute* GetRoute(int slot) const { return routes[slot]; }

private:
    CMergeFanInConverter* converter; // the owner, not counted
    int index;
    CMediaSampleQueue* queue;
    int readOffset = 0;
    CMergeMix* mixes[Slots] = {};
    CMergeRoute* routes[Slots] = {};
};

// Merges up to 32 tracks into one interleaved output: every output channel is
// a sum of gain-weighted (or phase-shifted) input channels or a copy of one.
class CMergeFanInConverter : public CAudioFanInConverter {
public:
    static constexpr int MaximumTracks = 32;

    CMergeFanInConverter();
    ~CMergeFanInConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;
    using CAudioFanInConverter::Convert;
    int Convert(CAudioSample* input, int track, CAudioSample*& output, int& unused, int& status) override;
    int GetTrackCount() override;
    // RESULT_ARRAY_FULL past the 32nd track.
    int AddTrack(CConverterTrack*& track, const CAudioProperties* properties) override;
    int ClearQueues();

    bool IsConfigured() const { return configured; }
    bool UsesPhaseFilter() const { return phaseFilter; }

private:
    friend class CMergeTrack;
    int Merge(CAudioSample*& output);

    CMergeTrack* tracks[MaximumTracks] = {};
    int trackCount = 0;
    bool configured = false;
    bool phaseFilter = false;
    CAudioSamplePool* mixPool;
    CAudioSamplePool* trackPool;
};

} // namespace Orvelle::Kiv
