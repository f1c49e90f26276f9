#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

template <typename T> class CGenericQueue;
template <typename T> class CList;
class CAudioProperties;
class CMpeg1CodingUnit;
class CMpeg1ElementaryPacket;
class CMpeg1ElementaryStream;
class CMpeg1MediaSample;
class CMpeg1SystemContainerReader;
class CMpeg1SystemStreamSystemHeader;
class CMpegPacketizedContainerDataReference;
class CThread;
class CVideoProperties;

// One elementary stream of an MPEG-1 system stream: packets through its
// parser; samples wait in the pending queue until the medium indexes, then
// become framework samples that point back into the file.
class CMpeg1SystemMediaReader : public CContainerMediaReader {
public:
    static constexpr int PendingQueueSize = 256;

    // Holds the parser.
    CMpeg1SystemMediaReader(CMpeg1SystemContainerReader* container, CMpeg1ElementaryStream* parser);
    ~CMpeg1SystemMediaReader() override;

    // The packet through the parser (null: the end) and every sample it
    // completes on to AddElementarySample; the first error ends the walk.
    int AddElementaryPacket(CMpeg1ElementaryPacket* packet);
    virtual int AddElementarySample(CMpeg1MediaSample* sample) = 0;

    // With a reference for the caller, or null.
    CMpeg1ElementaryStream* GetParser() const;
    CMpeg1MediaSample* GetFirstSample() const;
    bool HasFirstSample() const { return firstSample != nullptr; }
    // Hands what a batched medium holds to the consumer: at the end of the
    // index, before the end of the track.
    int SendBatch();
    // Samples a batched medium gathers before they go to the consumer at once.
    static constexpr size_t Batch = 16;

protected:
    // Appends to the pending queue and, once the medium indexes, turns the
    // pending samples into framework samples made by MakeSample.
    int Queue(CMpeg1MediaSample* sample);
    virtual int MakeSample(CMpeg1MediaSample* sample, CMediaSample*& out) = 0;
    // Adds an empty sample of lead (90 kHz) before the first one when it is
    // more than a tenth of a second.
    int AddLead(long long lead, int64_t timeScale, const char* name);

    CMpeg1SystemContainerReader* container;
    CMpeg1ElementaryStream* parser;
    CMpeg1MediaSample* firstSample = nullptr;
    CGenericQueue<CMpeg1MediaSample>* pending;

private:
    virtual CMediaSample* MakeGap(int64_t duration) = 0;
    // Whether the samples go to the consumer Batch at a time, under one hold
    // of the container's monitor, so that the consumer wakes once a batch
    // rather than once a sample.
    virtual bool SendsInBatches() const { return false; }

    std::vector<CMediaSample*> batch;
};

class CMpeg1SystemVideoReader : public CMpeg1SystemMediaReader {
public:
    using CMpeg1SystemMediaReader::CMpeg1SystemMediaReader;
    ~CMpeg1SystemVideoReader() override;

    using CMpeg1SystemMediaReader::BeginIndex;
    int BeginIndex(long long referencePts, long long estimatedDuration);
    // Samples before the first one with a GOP header are dropped.
    int AddElementarySample(CMpeg1MediaSample* sample) override;
    // With a reference for the caller, or null before BeginIndex.
    CVideoProperties* GetProperties() const;

protected:
    int MakeSample(CMpeg1MediaSample* sample, CMediaSample*& out) override;

private:
    CMediaSample* MakeGap(int64_t duration) override;
    bool SendsInBatches() const override { return true; }

    CVideoProperties* properties = nullptr;
};

class CMpeg1SystemAudioReader : public CMpeg1SystemMediaReader {
public:
    using CMpeg1SystemMediaReader::CMpeg1SystemMediaReader;
    ~CMpeg1SystemAudioReader() override;

    using CMpeg1SystemMediaReader::BeginIndex;
    int BeginIndex(long long referencePts, long long estimatedDuration);
    int AddElementarySample(CMpeg1MediaSample* sample) override;
    CAudioProperties* GetProperties() const;

protected:
    int MakeSample(CMpeg1MediaSample* sample, CMediaSample*& out) override;

private:
    CMediaSample* MakeGap(int64_t duration) override;

    CAudioProperties* properties = nullptr;
};

// Reads MPEG-1 system streams ('mpg '): one MPEG-1 video stream and any
// number of MPEG audio streams as the first system header lists them. The
// duration is estimated from up to 30 seconds of clock references; an index
// thread reads the file after the first samples.
class CMpeg1SystemContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mpg ");

    CMpeg1SystemContainerReader();
    ~CMpeg1SystemContainerReader() override;

    const char* GetFormatName() override { return "Mpeg1 System Container Reader"; }
    // 128 for an MPEG-1 pack header at the start, else 0.
    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // Bits per second and 27 MHz ticks, from the measured span.
    long long GetBitRate() const { return bitRate; }
    long long GetEstimatedDuration() const { return estimatedDuration; }
    long long GetReferencePresentationTimestamp() const { return referencePts; }

    // The span (27 MHz) that a run of clock references gives: every rise
    // counts, a drop only restarts from the lower value.
    static long long MeasureSpan(const long long* clockReferences, int count);
    // The candidate when it is not later than the reference across the
    // 33-bit wrap (LLONG_MAX: no reference yet), else the reference.
    static long long EarlierTimestamp(long long reference, long long candidate);

private:
    int Measure();
    int SelectElementaryStreams();
    int AssembleReferenceSamples();
    int AssembleElementaryStreams(CMpeg1ElementaryPacket* packet);
    bool HaveFirstSamples() const;
    static void* ReadIndex(void* argument);
    int ReadIndex();
    void StopThread();
    // The sample a data reference names, parsed again from the file.
    int ReadElementarySample(bool video, unsigned char streamId,
                             CMpegPacketizedContainerDataReference* reference, CMpeg1MediaSample*& sample);

    CStream* stream = nullptr;
    CMpeg1SystemStreamSystemHeader* systemHeader = nullptr;
    CMpeg1SystemVideoReader* videoReader = nullptr;
    CList<CMpeg1SystemAudioReader>* audioReaders;
    long long bitRate = 0;
    long long estimatedDuration = 0;
    long long referencePts = -1;
    CThread* indexThread = nullptr;
    long long indexPosition = 0;
};

} // namespace Orvelle::Kiv
