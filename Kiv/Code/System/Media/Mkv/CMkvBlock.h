#pragma once

#include "Media/Mkv/CMkvElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioSample;
class CMediaSampleDataReference;
class CSubtitleSample;
class CVideoSample;

// The data of one frame: a sample's bytes when writing, a place in the file
// when reading.
class CMkvFrame : public CObject {
public:
    CMkvFrame();
    CMkvFrame(int64_t position, int64_t length);
    ~CMkvFrame() override;

    // Makes the walk's sample from this frame; nothing here.
    virtual void GetNextSample(CMkvGetSampleInfo* info);

    void SetDataReference(CMediaSampleDataReference* reference);
    // With a reference for the caller, or null.
    CMediaSampleDataReference* GetDataReference() const;
    // The frame's bytes (the data reference's when it has one).
    int64_t GetDataLength() const;
    int64_t GetFilePosition() const { return filePosition; }

protected:
    // The sample's time in the segment's time scale.
    static uint64_t SampleTime(CMkvGetSampleInfo* info, int16_t blockTimecode);
    // The reference into the file for the walk.
    CMediaSampleDataReference* FileReference(CMkvGetSampleInfo* info) const;

private:
    CMediaSampleDataReference* reference = nullptr;
    int64_t filePosition = 0;
    int64_t fileLength = 0;
};

class CMkvSimpleBlockFrame : public CMkvFrame {
public:
    using CMkvFrame::CMkvFrame;
    void GetNextSample(CMkvGetSampleInfo* info) override;
    CVideoSample* CreateVideoSample(CMkvGetSampleInfo* info);
    CAudioSample* CreateAudioSample(CMkvGetSampleInfo* info);
};

class CMkvBlockFrame : public CMkvFrame {
public:
    using CMkvFrame::CMkvFrame;
    void GetNextSample(CMkvGetSampleInfo* info) override;
    CVideoSample* CreateVideoSample(CMkvGetSampleInfo* info);
    CAudioSample* CreateAudioSample(CMkvGetSampleInfo* info);
    CSubtitleSample* CreateSubtitleSample(CMkvGetSampleInfo* info);
};

// What SimpleBlock and Block share: track number, relative timecode, flags and
// frames, and the payload layout on the wire.
class CMkvBlockBase : public CMkvObject {
public:
    CMkvBlockBase(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvBlockBase(uint64_t codedId);
    ~CMkvBlockBase() override;

    void SetTrackNumber(int value) { trackNumber = value; }
    int GetTrackNumber() const { return trackNumber; }
    void SetTimecode(short value) { timecode = value; }
    short GetTimecode() const { return timecode; }
    uint8_t GetFlags() const { return flags; }
    int64_t GetFrameCount() const { return frameCount; }
    void AddFrame(CMkvFrame* frame);
    // The list itself (no reference added).
    CList<CMkvFrame>* GetFrames() const { return frames; }
    // Coded track number + timecode and flags + the frames' bytes.
    void UpdateLength();

    int Write(CStream* stream) override;
    // Lays out the frames per the lacing bits, without reading their data.
    int Read(CStream* stream, CMkvReadData* data) override;

protected:
    virtual CMkvFrame* NewFrame(int64_t position, int64_t length) = 0;

    int trackNumber = 0;
    short timecode = 0;
    uint8_t flags = 0;
    int64_t frameCount = 0;
    CList<CMkvFrame>* frames;
};

class CMkvSimpleBlock : public CMkvBlockBase {
public:
    CMkvSimpleBlock();
    CMkvSimpleBlock(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);

    // Each only ever sets its flag.
    void SetKeyframe(bool value);
    void SetDiscardable(bool value);

    void GetNextSample(CMkvGetSampleInfo* info) override;
    void Print() override;

protected:
    CMkvFrame* NewFrame(int64_t position, int64_t length) override;
};

class CMkvBlock : public CMkvBlockBase {
public:
    CMkvBlock();
    CMkvBlock(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);

    void GetNextSample(CMkvGetSampleInfo* info) override;
    void Print() override;

protected:
    CMkvFrame* NewFrame(int64_t position, int64_t length) override;
};

class CMkvBlockGroup : public CMkvElement {
public:
    CMkvBlockGroup();
    CMkvBlockGroup(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvBlockGroup() override;

    void AddItem(CMkvObject* child) override;
    void GetNextSample(CMkvGetSampleInfo* info) override;
    CMkvUnsigned* GetBlockDuration() const;

private:
    CMkvObject* blockDuration = nullptr;
};

} // namespace Orvelle::Kiv
