#pragma once

#include "Media/Container/CContainerMedia.h"
#include "Media/Mpeg2/Mpeg2TimestampGaps.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

template <typename T> class CGenericQueue;
class CAudioProperties;
class CMediaSample;
class CMpeg2DvbSubtitleStreamDescriptor;
class CMpeg2ElementaryStream;
class CMpeg2MediaSample;
class CMpeg2ProgramMapElement;
class CMpeg2TransportContainerReader;
class CMpeg2TransportPacket;
class CMpeg2TransportStream;
class CSubtitleProperties;
class CSubtitleSample;
class CVideoProperties;

// One medium of a transport stream: the packets of its PID become PES
// packets, the PES packets go through its parser, and the samples from the
// first one a decoder can start at gather in its elementary queue. Once the
// medium indexes, each elementary sample becomes a framework sample whose
// bytes stay in the file (a packetized data reference).
class CMpeg2TransportMediaReader : public CContainerMediaReader {
public:
    static constexpr int ElementaryQueueSize = 512;
    // Samples a batched medium gathers before they go to the consumer at once.
    static constexpr int DrainBatch = 16;

    // Holds the element, the transport stream and the parser.
    CMpeg2TransportMediaReader(CMpeg2TransportContainerReader* container, CMpeg2ProgramMapElement* element,
                               CMpeg2TransportStream* transport, CMpeg2ElementaryStream* parser);
    ~CMpeg2TransportMediaReader() override;

    // One packet of the PID (null: the end of the file) through the
    // transport stream and the parser; every sample made goes on to
    // AddElementarySample. The first error ends the walk.
    int AddTransportPacket(CMpeg2TransportPacket* packet);
    // Samples before the first reference sample are dropped; the others are
    // queued (RESULT_ARRAY_FULL once the queue is full) and, once the medium
    // is indexing, turned into framework samples oldest first.
    virtual int AddElementarySample(CMpeg2MediaSample* sample);
    // The earliest PTS among the queued samples, wrap-aware; LLONG_MAX when
    // none has one.
    long long GetReferenceTimestamp() const;

    int GetElementaryCount() const;
    // The element's, as it was when the medium was made: every packet of the
    // file is matched against it.
    unsigned short GetPacketIdentifier() const { return pid; }
    // With a reference for the caller, or null.
    CMpeg2ProgramMapElement* GetElement() const;
    CMpeg2TransportStream* GetTransportStream() const;
    CMpeg2ElementaryStream* GetParser() const;
    CMpeg2MediaSample* GetFormatSample() const;
    // In the medium's time scale: above 0 time to insert before the first
    // sample, below 0 (audio) time to drop.
    int64_t GetStartOffset() const { return startOffset; }

protected:
    // Describes the medium (its time scale out) from the queued samples.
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
    int BeginMedia();
    CGenericQueue<CMpeg2MediaSample>* GetElementaryQueue() const { return elementary; }
    // Turns the queued elementary samples into framework samples.
    virtual int Drain();
    // Whether the samples go to the consumer DrainBatch at a time (and the
    // rest at the end of the file), under one hold of the container's
    // monitor, so that the consumer wakes once a batch rather than once a
    // sample.
    virtual bool DrainsInBatches() const { return false; }
    CMpeg2TransportContainerReader* GetContainer() const { return container; }

private:
    // Makes every queued elementary sample (and a gap before it where one
    // is due) into a framework sample handed to add.
    template <typename Add> int MakeSamples(const char* name, Add add);

    CMpeg2TransportContainerReader* container;
    CMpeg2ProgramMapElement* element;
    unsigned short pid;
    CMpeg2TransportStream* transport;
    CMpeg2ElementaryStream* parser;
    CMpeg2MediaSample* formatSample = nullptr;
    CGenericQueue<CMpeg2MediaSample>* elementary;
    int64_t startOffset = 0;
    int64_t timeScale = 0;
    // The gaps the samples' time stamps leave, kept as empty samples.
    CMpeg2TimestampGaps gaps;
};

class CMpeg2TransportVideoReader : public CMpeg2TransportMediaReader {
public:
    using CMpeg2TransportMediaReader::CMpeg2TransportMediaReader;
    ~CMpeg2TransportVideoReader() override;

    int BeginIndex() override;
    // With a reference for the caller, or null before BeginIndex.
    CVideoProperties* GetProperties() const;

protected:
    int Describe(int64_t& timeScale) override;
    int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) override;
    CMediaSample* MakeGap(int64_t duration) override;
    bool IsVideo() const override { return true; }
    int64_t GetFrameDuration() const override;
    void SetDuration(int64_t duration) override;
    bool DrainsInBatches() const override { return true; }

private:
    CVideoProperties* properties = nullptr;
};

class CMpeg2TransportAudioReader : public CMpeg2TransportMediaReader {
public:
    using CMpeg2TransportMediaReader::CMpeg2TransportMediaReader;
    ~CMpeg2TransportAudioReader() override;

    int BeginIndex() override;
    // With a reference for the caller, or null before BeginIndex.
    CAudioProperties* GetProperties() const;

protected:
    int Describe(int64_t& timeScale) override;
    int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) override;
    CMediaSample* MakeGap(int64_t duration) override;
    bool IsVideo() const override { return false; }
    void SetDuration(int64_t duration) override;
    bool DrainsInBatches() const override { return true; }

private:
    CAudioProperties* properties = nullptr;
};

// A subtitle medium of a transport stream. Without a subtitling entry it
// stands for the interactive (ETV) data of its PID: no samples, only the
// descriptors and the file's path for whoever handles such data.
class CMpeg2TransportSubtitleReader : public CMpeg2TransportMediaReader {
public:
    CMpeg2TransportSubtitleReader(CMpeg2TransportContainerReader* container, CMpeg2ProgramMapElement* element,
                                  CMpeg2TransportStream* transport, CMpeg2ElementaryStream* parser,
                                  CMpeg2DvbSubtitleStreamDescriptor* entry);
    ~CMpeg2TransportSubtitleReader() override;

    int BeginIndex() override;
    // Samples of ETV data are ignored.
    int AddElementarySample(CMpeg2MediaSample* sample) override;
    // At the end of the file: drains what is queued and adds the last
    // display set, which lasts until the end of the medium.
    int EndSamples();
    // With a reference for the caller, or null before BeginIndex.
    CSubtitleProperties* GetProperties() const;
    bool HasEntry() const { return entry != nullptr; }
    // The clock (90 kHz, -1 unknown) when the PES packet at a file position
    // began to arrive.
    void AddArrival(long long position, long long clock);

protected:
    int Describe(int64_t& timeScale) override;
    int MakeSample(CMpeg2MediaSample* sample, CMediaSample*& out) override;
    CMediaSample* MakeGap(int64_t duration) override;
    bool IsVideo() const override { return false; }
    void SetDuration(int64_t duration) override;
    // Each display set lasts until the next one begins.
    int Drain() override;

private:
    // The arrival noted for the packet at a position, -1 without one; drops
    // it and those before it.
    long long TakeArrival(long long position);

    CMpeg2DvbSubtitleStreamDescriptor* entry;
    // The last subtitle sample made, held until the next one tells its duration.
    CSubtitleSample* pending = nullptr;
    // Arrivals of the PES packets not yet made into samples, by position.
    std::vector<std::pair<long long, long long>> arrivals;
    CSubtitleProperties* properties = nullptr;
    CMpeg2TransportContainerReader* owner;
};

} // namespace Orvelle::Kiv
