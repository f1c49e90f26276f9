#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CFlvContainerWriter;
class CFlvScriptDataTag;
class CFlvTag;
class CFlvWriter;
class CMediaProperties;
class CThread;

// What the video and audio tracks of a Flash Video file being written
// share: the running duration written, in the track's own time scale.
class CFlvMediaWriter : public CContainerMediaWriter {
public:
    CFlvMediaWriter(CFlvContainerWriter* container, CMediaProperties* properties);
    ~CFlvMediaWriter() override;

    // Clears the written duration and starts the sample queue.
    int BeginIndex() override;
    // Writes at most one queued sample as a tag.
    virtual int WriteSample() = 0;
    // Writes samples until this track's time reaches the shared clock (at
    // least one), then moves the clock to the track's time when it is later.
    // done is cleared while the track still has samples to come.
    int WriteSamples(long long& clock, bool& done);
    // Milliseconds written so far.
    int64_t GetWrittenTime() const;
    // The same, in seconds without rounding.
    double GetWrittenSeconds() const;

protected:
    // The time scale of the written duration.
    virtual int64_t GetTimeScale() const = 0;
    // Whether the end marker has been taken from the queue.
    bool IsEnded();

    // A sample without data before the track's first tag is the time the
    // track begins after the file's start: it moves the tags that follow and
    // gives no tag of its own. True when it was one.
    bool TakeLead(CMediaSample* sample);

    CFlvContainerWriter* container;
    int64_t writtenDuration = 0;
    CMediaProperties* properties;
    // Whether the last WriteSample found a sample.
    bool tookSample = false;
    // Whether a tag of the track has been written.
    bool wroteTag = false;
};

// H.264 video in 'avc1' form.
class CFlvVideoWriter : public CFlvMediaWriter {
public:
    CFlvVideoWriter(CFlvContainerWriter* container, CVideoProperties* properties);
    ~CFlvVideoWriter() override;

    // Writes the sequence header tag from the properties' AVC configuration.
    int BeginIndex() override;
    int WriteSample() override;
    // RESULT_NOT_SUPPORTED, logged, for a sample that is not an H.264 access
    // unit the tags can carry (bytes with start codes, say); a sample without
    // data passes before the first picture, as the track's late start.
    int CheckSample(CVideoSample* sample);
    // With a reference for the caller.
    CVideoProperties* GetProperties() const;

protected:
    int64_t GetTimeScale() const override;

private:
    CVideoProperties* videoProperties;
    // How much of the late start the first picture's composition offset
    // gives it already: the tags begin that much sooner.
    int64_t shownLate = 0;
    // Whether a picture with data has been handed in (the client's side).
    bool handedPicture = false;
};

// AAC audio.
class CFlvAudioWriter : public CFlvMediaWriter {
public:
    CFlvAudioWriter(CFlvContainerWriter* container, CAudioProperties* properties);
    ~CFlvAudioWriter() override;

    // Writes the sequence header tag from the properties' AudioSpecificConfig.
    int BeginIndex() override;
    int WriteSample() override;
    CAudioProperties* GetProperties() const;

protected:
    int64_t GetTimeScale() const override;

private:
    CAudioProperties* audioProperties;
};

// Writes one H.264 and one AAC track into a Flash Video file ('flv '): the
// header, an onMetaData tag and the sequence headers at BeginIndex, then a
// write thread that interleaves the queued samples by decode time, one tag
// per sample (samples without data before a track's first tag only move its
// tags later). A seekable file gets its duration in onMetaData at EndIndex; a
// live output is written straight on and carries none.
class CFlvContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("flv ");

    CFlvContainerWriter();
    ~CFlvContainerWriter() override;

    // Adds the writer to the container writer inventory under the name.
    static int Register(const char* name);

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    // RESULT_ARRAY_FULL for a second track of a kind.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    int BeginIndex() override;
    // Every track must have been ended with a null sample; the write thread
    // then finishes and the file is closed.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    int WriteVideoSample(int index, CVideoSample* sample) override;
    int WriteAudioSample(int index, CAudioSample* sample) override;
    const char* GetDefaultExtension() override { return "flv"; }

    // Writes the tag at the end of the chain, behind the previous tag's size.
    int WriteTag(CFlvTag* tag);

private:
    static void* WriteIndex(void* argument);
    int WriteIndex();
    // The onMetaData tag, with "duration" first when asked.
    int NewMetaData(bool withDuration, double duration, CFlvScriptDataTag*& tag);
    // On a seekable output, the onMetaData tag again with the duration written.
    int WriteDuration();
    // Stops the write thread (without waiting for the tracks to end); its result.
    int StopWriteThread();

    CFlvVideoWriter* videoWriter = nullptr;
    CFlvAudioWriter* audioWriter = nullptr;
    CStream* stream = nullptr;
    CFlvWriter* tagWriter = nullptr;
    CThread* writeThread = nullptr;
    int64_t nextTagPosition = -1;
    int64_t metadataPosition = -1;
    bool seekable = false;
};

} // namespace Orvelle::Kiv
