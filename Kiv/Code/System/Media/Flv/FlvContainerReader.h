#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CFlvAudioTag;
class CFlvContainerReader;
class CFlvHeader;
class CFlvReader;
class CFlvScriptDataTag;
class CFlvTag;
class CFlvVideoTag;
class CThread;

// What the video and audio tracks of a Flash Video file share: their
// container and the tag whose sample waits for the next tag's time stamp.
class CFlvMediaReader : public CContainerMediaReader {
public:
    explicit CFlvMediaReader(CFlvContainerReader* container);

protected:
    // Once, at the track's first tag: samples without data over the time from
    // the file's start time to that tag, in the track's time scale, so that a
    // track that begins later than the other keeps its place against it.
    int AddLead(int64_t duration);
    // A sample without data of the given duration.
    virtual CMediaSample* MakeGap(int duration) const = 0;

    CFlvContainerReader* container;
    bool started = false;
};

class CFlvVideoReader : public CFlvMediaReader {
public:
    // Holds the reference tag until BeginIndex has described the track.
    CFlvVideoReader(CFlvContainerReader* container, CFlvVideoTag* referenceTag);
    ~CFlvVideoReader() override;

    int BeginIndex() override;
    // Queues the pending tag's sample, lasting until the given tag; a null
    // tag flushes the pending one with the frame duration.
    int AddTag(CFlvVideoTag* tag);
    // With a reference for the caller, or null before BeginIndex.
    CVideoProperties* GetProperties() const;

private:
    CMediaSample* MakeGap(int duration) const override;

    CVideoProperties* properties = nullptr;
    CFlvVideoTag* pendingTag;
};

class CFlvAudioReader : public CFlvMediaReader {
public:
    CFlvAudioReader(CFlvContainerReader* container, CFlvAudioTag* referenceTag);
    ~CFlvAudioReader() override;

    int BeginIndex() override;
    // Every tag is one packet of 1,024 frames.
    int AddTag(CFlvAudioTag* tag);
    CAudioProperties* GetProperties() const;

private:
    CMediaSample* MakeGap(int duration) const override;

    CAudioProperties* properties = nullptr;
    CFlvAudioTag* pendingTag;
};

// Reads Flash Video files ('flv '): at most one video and one audio track,
// described from the first usable tag of each and the onMetaData values. An
// index thread walks the tag chain and queues one sample per media tag,
// pointing at its payload in the file; a track whose first tag comes after
// the file's start time begins with samples without data over the time
// between.
class CFlvContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("flv ");

    CFlvContainerReader();
    ~CFlvContainerReader() override;

    // Adds the reader to the container reader inventory under the name.
    static int Register(const char* name);

    CValueList<uint32_t>* GetVideoFormats() override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    int Validate(CStream* stream) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int index, CVideoSample*& sample) override;
    int ReadAudioSample(int index, CAudioSample*& sample) override;
    int ReadVideoData(int index, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioData(int index, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The next tag of the chain (none at its end, result 0). A tag whose
    // bytes run past the end of the file gives RESULT_END_OF_STREAM.
    int ReadTag(CFlvTag*& tag);
    // A Number of the onMetaData arguments; 0 when there is none.
    double GetMetadataValue(const char* name);
    int GetStartTime() const { return startTime; }
    // The result the index thread ended with; 0 while it runs or before it starts.
    int GetIndexResult();

private:
    static void* ReadIndex(void* argument);
    int ReadIndex();
    int FindReferenceTags();
    void StopIndexThread();

    CFlvVideoReader* videoReader = nullptr;
    CFlvAudioReader* audioReader = nullptr;
    CFlvScriptDataTag* metadata = nullptr;
    CFlvHeader* header = nullptr;
    CStream* stream = nullptr;
    CFlvReader* tagReader = nullptr;
    int startTime = 0x7FFFFFFF;
    int64_t nextTagPosition = 0;
    CThread* indexThread = nullptr;
    int indexResult = 0;
};

} // namespace Orvelle::Kiv
