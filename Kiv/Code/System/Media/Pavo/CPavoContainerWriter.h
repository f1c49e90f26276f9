#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMediaProperties;
class CMediaSample;
class CMediaSampleQueue;
class CMpeg4AvcDecoderConfiguration;
class CPavoContainerWriter;
class CPavoFrame;
class CPavoTrack;
class CPavoWriter;
class CThread;
class CVideoProperties;

// One medium of a Pavo file being written: its properties, its track and
// the queue between the client that hands in samples and the writer
// thread. Queue, waits and wake-ups go through the container's monitor.
class CPavoMediaWriter : public CObject {
public:
    CPavoMediaWriter(CPavoContainerWriter* container, CMediaProperties* properties);
    ~CPavoMediaWriter() override;

    // Makes the track from the properties, adds it to the file and starts the queue.
    virtual int BeginIndex() = 0;
    // Takes the duration from the queue when it still exists, then drops it.
    virtual int EndIndex();
    // Writes the next queued sample as a frame; time becomes the medium's
    // time after it and done false. The end marker instead ends the medium.
    // Waits (on the container's monitor) while the queue is empty. Nothing
    // happens once the medium has ended.
    virtual int WriteSample(double& time, bool& done);
    // The track's duration from the samples taken so far.
    virtual int UpdateDuration();

    // Queues a sample, waiting while the queue is full; RESULT_ERROR once the
    // medium has ended or writing has stopped. Called under the container's lock.
    int EnqueueSample(CMediaSample* sample);
    // At least one sample, then on until the medium's time reaches time;
    // time moves up to the medium's, and allDone clears while samples remain.
    int WriteSamples(double& time, bool& allDone);
    // Under the container's lock: the queue exists and is not full.
    bool CanTakeSample() const;
    bool HasEnded() const { return queue == nullptr; }
    // Drops the queue (writing stopped); waiters see the medium gone.
    void DropQueue();
    // With a reference added.
    CPavoTrack* GetTrack() const;

protected:
    // The medium's own time scale, in which the samples count their durations.
    virtual int64_t GetTimeScale() const = 0;
    // The sample that started at start (in the time scale) as a frame.
    virtual int WriteTakenSample(int64_t start, CMediaSample* sample) = 0;
    // Adds the track, with the decoder configuration and the properties' bag
    // as parameters, and starts the queue.
    int AddTrack(CPavoTrack* made);

    CPavoContainerWriter* container;
    CMediaSampleQueue* queue = nullptr;
    CMediaProperties* properties;
    CPavoTrack* track = nullptr;
};

class CPavoVideoWriter : public CPavoMediaWriter {
public:
    CPavoVideoWriter(CPavoContainerWriter* container, CVideoProperties* properties);
    ~CPavoVideoWriter() override;

    int BeginIndex() override;
    using CPavoMediaWriter::WriteSample;
    int WriteSample(int64_t start, CVideoSample* sample);
    // With a reference added.
    CVideoProperties* GetProperties() const;

protected:
    int64_t GetTimeScale() const override;
    int WriteTakenSample(int64_t start, CMediaSample* sample) override;

private:
    // The sample's bytes, 'avc1' samples framed as the stored configuration
    // says (a reader may hand them over parsed, with start codes).
    int GetPayload(CVideoSample* sample, CByteArray*& out);

    CVideoProperties* video;
    CMpeg4AvcDecoderConfiguration* avcConfiguration = nullptr;
};

class CPavoAudioWriter : public CPavoMediaWriter {
public:
    CPavoAudioWriter(CPavoContainerWriter* container, CAudioProperties* properties);

    int BeginIndex() override;
    using CPavoMediaWriter::WriteSample;
    int WriteSample(int64_t start, CAudioSample* sample);
    CAudioProperties* GetProperties() const;

protected:
    int64_t GetTimeScale() const override;
    int WriteTakenSample(int64_t start, CMediaSample* sample) override;

private:
    CAudioProperties* audio;
};

// Writes Pavo files ('pavo'): at most one video medium and up to 32 audio
// media of any format, their samples stored as the client hands them in. The
// header goes out at BeginIndex; a writer thread takes the queued samples of
// all media in time order, one frame record per sample; EndIndex writes the
// header again with the final durations.
//
// "pavo.version" (4 bytes, native order) chooses the file version, 3 when
// unset; every entry of the property bag becomes a file parameter.
class CPavoContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("pavo");
    static constexpr int MaximumAudioMedia = 32;

    CPavoContainerWriter();
    ~CPavoContainerWriter() override;

    static int Register(const char* name);

    // 1 once a video medium has been added.
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    // Waits for the writer thread; media that were not ended are ended with
    // what they have queued.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    const char* GetDefaultExtension() override { return "pavo"; }
    // RESULT_ARRAY_FULL past one video or 32 audio media.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    // RESULT_ERROR without that video medium; the writer thread's failure once it has failed.
    int WriteVideoSample(int index, CVideoSample* sample) override;
    // RESULT_ARGUMENT_OUT_OF_RANGE without that audio medium.
    int WriteAudioSample(int index, CAudioSample* sample) override;

    // The frame at the next frame position, which then moves past it.
    int WriteFrame(CPavoFrame* frame);
    // Adds a track to the file (by the media writers).
    int AddTrack(CPavoTrack* track);

private:
    static void* WriteIndex(void* argument);
    int WriteIndex();
    void StopWriteThread();
    void DropQueues();

    CPavoVideoWriter* videoWriter = nullptr;
    int audioWriterCount = 0;
    CPavoAudioWriter* audioWriters[MaximumAudioMedia] = {};
    CStream* stream = nullptr;
    CPavoWriter* fileWriter = nullptr;
    CThread* writerThread = nullptr;
    int64_t nextFramePosition = -1;
    // Set under the monitor when the writer thread has ended.
    bool threadEnded = false;
    int threadResult = 0;
};

namespace ContainerWriterInventory {
// Registers the Pavo writer under the name.
int AddPavoContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
