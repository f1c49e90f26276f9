#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMediaProperties;
class CMediaSample;
class CMemoryStream;
class CMetadata;
class CPavoAudioFrame;
class CPavoAudioTrack;
class CPavoContainerReader;
class CPavoFrame;
class CPavoReader;
class CPavoTrack;
class CPavoVideoFrame;
class CPavoVideoTrack;
class CThread;
class CVideoProperties;
template <typename T> class CList;

// One medium of a Pavo file: its track, its properties and the queue its
// samples wait in. Samples point into the file; their bytes are read when
// the data is asked for.
class CPavoMediaReader : public CContainerMediaReader {
public:
    CPavoMediaReader(CPavoContainerReader* owner, CPavoTrack* track);
    ~CPavoMediaReader() override;

    // The track's "decoderSpecific" parameter, parsed for the medium's format.
    virtual int AddDecoderSpecificProperties(CMediaProperties* properties);
    // With a reference added.
    virtual CPavoTrack* GetTrack() const = 0;

    unsigned char GetTrackNumber() const;

protected:
    // Every track parameter as a property under its name.
    int AddTrackParameters(CMediaProperties* properties);
    // The metadata of a frame's sample: its parameters, "out" as the exclude
    // hint unless the container ignores mark-in/mark-out, "decode_time" in
    // units of the scale. The video reader parses atom parameters.
    int MakeMetadata(CPavoFrame* frame, CMediaSample* sample, int64_t scale, bool atoms, CMetadata*& out);

    CPavoContainerReader* container;
    CPavoTrack* track;
};

class CPavoVideoReader : public CPavoMediaReader {
public:
    CPavoVideoReader(CPavoContainerReader* owner, CPavoVideoTrack* track);
    ~CPavoVideoReader() override;

    int BeginIndex() override;
    int AddDecoderSpecificProperties(CMediaProperties* properties) override;
    CPavoTrack* GetTrack() const override;
    int AddFrame(CPavoVideoFrame* frame);
    // The sample AddFrame queues (one reference, the caller's).
    int MakeSample(CPavoVideoFrame* frame, CMediaSample*& out);
    // With a reference added; null before BeginIndex.
    CVideoProperties* GetProperties() const;

private:
    int SetUp();

    CVideoProperties* properties = nullptr;
};

class CPavoAudioReader : public CPavoMediaReader {
public:
    CPavoAudioReader(CPavoContainerReader* owner, CPavoAudioTrack* track);
    ~CPavoAudioReader() override;

    int BeginIndex() override;
    CPavoTrack* GetTrack() const override;
    int AddFrame(CPavoAudioFrame* frame);
    int MakeSample(CPavoAudioFrame* frame, CMediaSample*& out);
    CAudioProperties* GetProperties() const;

private:
    int SetUp();

    CAudioProperties* properties = nullptr;
};

// Reads Pavo files ('pavo'): the first video track as the one video medium,
// every audio track as an audio medium; metadata tracks and further video
// tracks are passed over. A thread of its own reads the frame records in
// file order and queues one sample per frame.
class CPavoContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("pavo");

    CPavoContainerReader();
    ~CPavoContainerReader() override;

    static int Register(const char* name);

    // "pavo.ignore.markin.markout" (1 byte; RESULT_ERROR for another size)
    // here, others to the container.
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using CContainerReader::GetProperty;
    using IProperties::SetProperty;
    CValueList<uint32_t>* GetVideoFormats() override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    // Reads the header, sets the media up, sets "pavo.version" and starts indexing.
    int BeginIndex() override;
    // Stops indexing and drops the media's queues.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    // 128 for a stream that begins "PAVO".
    int Validate(CStream* stream) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    // RESULT_INDEX_OUT_OF_RANGE for a medium the file does not have.
    int ReadVideoSample(int index, CVideoSample*& sample) override;
    // RESULT_END_OF_STREAM for bytes past the end of a cut file.
    int ReadVideoData(int index, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioSample(int index, CAudioSample*& sample) override;
    int ReadAudioData(int index, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The frame record at the next frame position, which then moves past its payload.
    int ReadFrame(CPavoFrame*& frame);
    bool IgnoresMarkInMarkOut() const { return ignoreMarkInMarkOut; }
    // The file's duration in seconds (0 when it has none); 0 before BeginIndex.
    double GetFileDuration() const;
    // The result the index thread ended with; 0 while it runs.
    int GetIndexResult() const { return indexResult; }

private:
    static void* ReadIndex(void* argument);
    int ReadIndex();
    // The frame at the next frame position parsed from the read-ahead block
    // (refilled there when the record is not in it); false when the record
    // must be read from the stream itself (the end of the file, a damaged
    // record), which then gives the answer.
    bool ReadBlockFrame(CPavoFrame*& frame);
    int FillBlock(int64_t position);
    // The pending samples to their media in file order, under one hold of
    // the monitor; the consumer wakes once a batch rather than once a sample.
    int SendBatch();
    int CheckData(CContainerDataReference* reference);
    void StopIndex();
    void DropReaders();

    CPavoVideoReader* videoReader = nullptr;
    CList<CPavoAudioReader>* audioReaders;
    CStream* stream = nullptr;
    CPavoReader* fileReader = nullptr;
    CThread* indexThread = nullptr;
    int64_t nextFramePosition = -1;
    // A copy of the file from blockStart on, which the index parses frame
    // records from: one read for many records instead of a refill of the
    // stream's small buffers for each. Only for a file read without a time
    // out: one that grows as it is read is read record by record.
    // Not cleared when made: only what a read filled is parsed.
    std::unique_ptr<unsigned char[]> block;
    CMemoryStream* blockStream = nullptr;
    int64_t blockStart = -1;
    bool readsAhead = false;
    // Samples made but not yet queued, each with its medium.
    std::vector<std::pair<CContainerMedia*, CMediaSample*>> batch;
    bool ignoreMarkInMarkOut = false;
    std::atomic<int> indexResult{0};
};

namespace ContainerReaderInventory {
// Registers the Pavo reader under the name.
int AddPavoContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
