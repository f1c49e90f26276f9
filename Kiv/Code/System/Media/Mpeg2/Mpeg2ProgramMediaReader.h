#pragma once

#include "Media/Container/CContainerMedia.h"
#include "Media/Mpeg2/Mpeg2TimestampGaps.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CGenericQueue;
class CAudioProperties;
class CMediaSample;
class CMpeg2ElementaryPacket;
class CMpeg2ElementaryStream;
class CMpeg2ElementaryStreamMap;
class CMpeg2MediaSample;
class CMpeg2ProgramContainerReader;
class CVideoProperties;

// One medium of a program stream: the PES packets of its elementary stream
// go through its parser, and the samples from the first one a decoder can
// start at gather in its elementary queue. Once the medium is indexing, each
// elementary sample becomes a framework sample whose bytes stay in the file
// (a packetized data reference).
class CMpeg2ProgramMediaReader : public CContainerMediaReader {
public:
    static constexpr int ElementaryQueueSize = 256;

    // Holds the entry and the parser.
    CMpeg2ProgramMediaReader(CContainerReader* reader, CMpeg2ElementaryStreamMap* entry,
                             CMpeg2ElementaryStream* parser);
    ~CMpeg2ProgramMediaReader() override;

    // The packet through the parser (null: the end) and every sample it
    // completes on to AddElementarySample; the first error ends the walk.
    int AddElementaryPacket(CMpeg2ElementaryPacket* packet);
    // Samples before the first reference sample are dropped; the others are
    // queued (RESULT_ARRAY_FULL once the queue is full) and, once the medium
    // is indexing, turned into framework samples oldest first.
    virtual int AddElementarySample(CMpeg2MediaSample* sample);
    // The earliest PTS among the queued samples, wrap-aware; LLONG_MAX when
    // none has one.
    long long GetReferenceTimestamp() const;

    int GetElementaryCount() const;
    // With a reference for the caller, or null.
    CMpeg2ElementaryStreamMap* GetEntry() const;
    CMpeg2ElementaryStream* GetParser() const;
    CMpeg2MediaSample* GetFirstReferenceSample() const;
    // In the medium's time scale: above 0 time to insert before the first
    // sample, below 0 (audio) time to drop.
    int64_t GetStartOffset() const { return startOffset; }

protected:
    // Describes the medium (its time scale out) from the first samples.
    virtual int Describe(int64_t& timeScale) = 0;
    // The framework sample for one elementary sample (the caller's reference).
    virtual int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) = 0;
    // An empty sample that fills the given time.
    virtual CMediaSample* MakeGap(int64_t duration) = 0;
    virtual bool IsVideo() const = 0;
    // One picture's duration in the time scale (video).
    virtual int64_t GetFrameDuration() const { return 0; }
    virtual void SetDuration(int64_t duration) = 0;
    // The framework's BeginIndex, the description, duration and start offset.
    int BeginMedia(CMpeg2ProgramContainerReader* container);
    // Every queued elementary sample that is not yet a framework sample.
    CGenericQueue<CMpeg2MediaSample>* GetElementaryQueue() const { return elementary; }

private:
    int Drain();

    CMpeg2ElementaryStreamMap* entry;
    CMpeg2ElementaryStream* parser;
    CMpeg2MediaSample* firstReference = nullptr;
    CGenericQueue<CMpeg2MediaSample>* elementary;
    int64_t startOffset = 0;
    int64_t timeScale = 0;
    // The gaps the samples' time stamps leave (a cut file), kept as empty samples.
    CMpeg2TimestampGaps gaps;
};

class CMpeg2ProgramVideoReader : public CMpeg2ProgramMediaReader {
public:
    using CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader;
    ~CMpeg2ProgramVideoReader() override;

    using CMpeg2ProgramMediaReader::BeginIndex;
    int BeginIndex(CMpeg2ProgramContainerReader* container);
    // With a reference for the caller, or null before BeginIndex.
    CVideoProperties* GetProperties() const;

protected:
    int Describe(int64_t& timeScale) override;
    int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) override;
    CMediaSample* MakeGap(int64_t duration) override;
    bool IsVideo() const override { return true; }
    void SetDuration(int64_t duration) override;
    int64_t GetFrameDuration() const override;

private:
    CVideoProperties* properties = nullptr;
};

class CMpeg2ProgramAudioReader : public CMpeg2ProgramMediaReader {
public:
    using CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader;
    ~CMpeg2ProgramAudioReader() override;

    using CMpeg2ProgramMediaReader::BeginIndex;
    int BeginIndex(CMpeg2ProgramContainerReader* container);
    // With a reference for the caller, or null before BeginIndex.
    CAudioProperties* GetProperties() const;

protected:
    int Describe(int64_t& timeScale) override;
    int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) override;
    CMediaSample* MakeGap(int64_t duration) override;
    bool IsVideo() const override { return false; }
    void SetDuration(int64_t duration) override;

private:
    CAudioProperties* properties = nullptr;
};

} // namespace Orvelle::Kiv
