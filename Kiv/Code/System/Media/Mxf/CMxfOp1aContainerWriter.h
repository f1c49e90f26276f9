#pragma once
// The container writer of OP1a MXF files ('op1a'): one video track, any
// number of audio tracks and an optional ANC or VBI data track, frame-wrapped
// in content packages that begin with a system item. Clients queue samples;
// a write thread of its own takes one video frame at a time with the audio
// and data that belong to it and writes the package. The partition strategy
// chooses the file layout, the partition duration how often a new body
// partition begins. The application-specification writers derive from it
// and configure the MXF writer in BeginIndexImpl.
#include "CWriteBehindSteps.h"
#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CAudioReader;
class CByteArray;
class CMxfOp1aContainerWriter;
class CMxfJpeg2000PictureFrame;
class CMxfOp1aMultitrackWriter;
class CMxfPartition;
class CMxfPictureElement;
class CMxfPictureUnit;
class CMxfSoundUnit;
class CMxfSoundElement;
class CMxfSoundSample;
class CThread;
class CVideoProperties;
class CVideoSample;

class CMxfOp1aMediaWriter : public CContainerMediaWriter {
public:
    explicit CMxfOp1aMediaWriter(CMxfOp1aContainerWriter* owner);
};

class CMxfOp1aVideoWriter : public CMxfOp1aMediaWriter {
public:
    CMxfOp1aVideoWriter(CMxfOp1aContainerWriter* owner, CVideoProperties* properties);
    ~CMxfOp1aVideoWriter() override;

    int BeginIndex() override;
    CVideoProperties* GetProperties() const { return properties; }
    // The running time code of the next frame, and the file's starting one.
    CTimeCode& GetTimeCode() { return timeCode; }
    CTimeCode& GetStartTimeCode() { return startTimeCode; }
    int32_t GetFrameCount() const { return frameCount; }
    void CountFrame();
    // The first picture's composition offset; -1 before it.
    int64_t& GetDecoderDelay() { return decoderDelay; }
    // The MPEG-2 stored position, taken from the properties when the file is
    // begun and counted here while the write thread runs (null when the
    // properties did not give it: they count it themselves).
    int32_t* GetStorageOrder() { return storageOrderHeld ? &storageOrder : nullptr; }
    // Puts the count back into the properties once the write thread has ended.
    int StoreStorageOrder();

private:
    CVideoProperties* properties;
    int32_t storageOrder = 0;
    bool storageOrderHeld = false;
    CTimeCode timeCode;
    CTimeCode startTimeCode;
    int32_t frameCount = 0;
    int64_t decoderDelay = -1;
};

class CMxfOp1aAudioWriter : public CMxfOp1aMediaWriter {
public:
    CMxfOp1aAudioWriter(CMxfOp1aContainerWriter* owner, CAudioProperties* properties);
    ~CMxfOp1aAudioWriter() override;

    int BeginIndex() override;
    CAudioProperties* GetProperties() const { return properties; }
    // The canonical format of the properties' format, looked up again only
    // when that format changes.
    uint32_t GetCanonicalFormat();
    // The sample frames from the last delivered up to target, taken from the
    // queued samples (silence once the queue has ended), in the element's
    // format and channel count.
    int SetPcmAudioSample(CMxfSoundElement* element, int64_t target, CMxfSoundSample*& sample);
    // Whole ADTS frames until the delivered sample frames reach target.
    int SetAacAudioSample(CMxfSoundElement* element, int64_t target, CMxfSoundSample*& sample);

private:
    // The next queued sample's bytes (the caller's reference) and duration;
    // none once the queue has ended.
    int TakeNextSample(CByteArray*& bytes, int& frames);
    // Holds the next queued sample's whole frames of frameBytes from its start; none (held
    // null, left 0) once the queue has ended.
    int HoldNextSample(int frameBytes);

    CAudioProperties* properties;
    int64_t delivered = 0;
    RObject<CAudioReader> reader;
    RObject<CByteArray> held;
    int heldOffset = 0;
    int32_t left = 0;
    uint32_t canonicalOf = 0, canonical = 0;
    bool canonicalKnown = false;
};

class CMxfOp1aContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("op1a");

    CMxfOp1aContainerWriter();
    ~CMxfOp1aContainerWriter() override;

    static int Register(const char* name);

    // The partition keys (4-byte integers; other lengths RESULT_ERROR) here,
    // other keys to the container.
    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    const char* GetDefaultExtension() override { return "mxf"; }
    // A second video media: RESULT_ARRAY_FULL; media added after BeginIndex:
    // RESULT_BAD_ORDER_ERROR.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    // A wrong index: RESULT_ARGUMENT_OUT_OF_RANGE; a null sample ends the
    // track; once the write thread has failed its failure.
    int WriteVideoSample(int index, CVideoSample* sample) override;
    int WriteAudioSample(int index, CAudioSample* sample) override;

    // Configures the MXF writer's items, grid and time code.
    virtual int BeginIndexImpl();

    int32_t GetPartitionStrategy() const { return partitionStrategy; }
    void SetPartitionStrategy(int32_t value) { partitionStrategy = value; }
    int32_t GetPartitionDuration() const { return partitionDuration; }
    // Negative: RESULT_ARGUMENT_OUT_OF_RANGE.
    int SetPartitionDuration(int32_t value);
    int64_t GetPartitionDurationInFrames() const;

protected:
    // The writers of the application specifications: their own id and
    // default partitioning.
    CMxfOp1aContainerWriter(uint32_t id, int32_t strategy, int32_t duration);

    // The video frame rate; RESULT_ARGUMENT_OUT_OF_RANGE for one MXF cannot hold.
    int GetVideoRate(MxfRational& rate) const;
    // Makes the element the MXF writer's picture item and gives it the video
    // format (unless 0), sizes, display aspect ratio, frame rate and, as asked,
    // frame layout and subsampling (an unknown field order:
    // RESULT_NOT_SUPPORTED) and bit rate.
    int SetUpPicture(CMxfPictureUnit* picture, uint32_t format, bool layout, bool bitRate);
    // The code shifted into the descriptor byte, with the 16:9 bit when the
    // element's display aspect ratio is 16:9; the video property
    // "active_format_descriptor" replaces it.
    int SetActiveFormat(CMxfPictureElement* picture, uint8_t code);
    // The video property "mp2v.profile_and_level", 0 without one.
    int SetProfileAndLevel(CMxfPictureElement* picture);
    // The sound element of audio media index as the MXF writer's next sound
    // item, sharing the picture's container label and edit rate.
    int AddSoundItem(int index, CMxfSoundUnit* sound, CMxfPictureElement* picture, bool setFormat);
    // The video writer's and the MXF writer's starting time code from the
    // frame rate and the "timecode" property; duration 0. A ';' before the
    // frames makes it drop frame, at 25 and 50 frames only when
    // dropFrameAtAnyRate.
    int StartTimeCode(bool dropFrameAtAnyRate = false);

    CMxfOp1aMultitrackWriter* GetMxfWriter() const { return writer; }
    CMxfOp1aVideoWriter* GetVideoWriter() const { return video; }
    int GetAudioWriterCount() const { return static_cast<int>(audio.size()); }
    CMxfOp1aAudioWriter* GetAudioWriter(int index) const { return audio[static_cast<size_t>(index)]; }
    // The "timecode" property into the video writer's starting time code and
    // the MXF writer's (non-drop at 25 and 50 frames unless
    // dropFrameAtAnyRate; the finished file is always so); without the
    // property the start stays where StartTimeCode put it.
    int ApplyTimeCodeProperty(bool dropFrameAtAnyRate = false);

private:
    static void* WriteIndex(void* argument);
    int WriteIndex();
    // A queue's refusal of a sample, or the write thread's failure behind it.
    int Refused(int result) const;
    int WriteContentPackage(int64_t& count);
    int SetVideoSample(bool& ended);
    int SetAudioSample(int index);
    int SetDataSample(CVideoSample* sample);
    int BeginPartitions();
    int EndPartitions();
    // Builds the partition's index table again; a table that no longer
    // fits the room it was written in is refused.
    int RebuildIndexTable(CMxfPartition* partition);
    // Flushes, closes and releases the stream: the first failure, else RESULT_OK.
    int CloseStream();
    void ReleaseWriter();
    // A JPEG 2000 picture's sub-descriptor: the properties' SIZ marker, or
    // one from their geometry until the first codestream gives its own; the
    // properties' COD body, or the first codestream's.
    int SetUpJpeg2000(CMxfJpeg2000PictureFrame* picture);
    int TakeJpeg2000Size(CVideoSample* sample);
    // Asks the file to go to the device as far as its bytes have left the
    // stream's buffers, in steps, so that the sync at the end waits for
    // little. Only advice: a stream that turns it down is not asked again.
    void WriteBehind();
    // Once the last content package is written: the essence leaves the
    // stream's buffers and goes to the device whole, while the client's
    // thread builds the footer and rewrites the partitions.
    void WriteBehindEssence();

    int32_t partitionStrategy = 0;
    int32_t partitionDuration = 0;
    CMxfOp1aVideoWriter* video = nullptr;
    std::vector<CMxfOp1aAudioWriter*> audio;
    CStream* stream = nullptr;
    CMxfOp1aMultitrackWriter* writer = nullptr;
    CThread* thread = nullptr;
    // The failure that ended the write thread: read by the client's thread
    // with each sample, without taking the monitor the queues share.
    std::atomic<int> threadFailure{0};
    // The type of the picture the current content package holds.
    int lastPictureType = 0;
    bool begun = false;
    // Set while a JPEG 2000 picture waits for its first codestream's SIZ or COD.
    RObject<CMxfJpeg2000PictureFrame> jpeg2000;
    bool jpeg2000TakesSize = false;
    bool jpeg2000TakesCodingStyle = false;
    // How far behind the write position the file surely holds the bytes, and
    // the bytes asked to go to the device so far (none until a file begins).
    int64_t behindLag = 0;
    CWriteBehindSteps behind{0, 0, false};
};

namespace ContainerWriterInventory {
// Registers the OP1a writer under the name.
int AddMxfOp1aContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
