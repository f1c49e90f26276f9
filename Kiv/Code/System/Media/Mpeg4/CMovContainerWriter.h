#pragma once

#include "Media/CTimeCode.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CMovContainerWriter;
class CVideoSample;

class CMovVideoWriter : public CMpeg4VideoWriter {
public:
    CMovVideoWriter(CMovContainerWriter* writer, CVideoProperties* properties);
    int AddExtensions(CMpeg4ImageDescription* description) override;

private:
    CMovContainerWriter* movWriter;
};

class CMovAudioWriter : public CMpeg4AudioWriter {
public:
    CMovAudioWriter(CMovContainerWriter* writer, CAudioProperties* properties);
    int AddExtensions(CMpeg4SoundDescription* description) override;

private:
    CMovContainerWriter* movWriter;
};

// A track fed by the video samples (time code, captions): gathers one GOP in
// decode order from an I picture up to the next and writes it as a group.
class CMovMetadataWriter : public CMpeg4MediaWriter {
public:
    CMovMetadataWriter(CMovContainerWriter* writer, CVideoProperties* properties);
    ~CMovMetadataWriter() override;

    int BeginIndex() override;
    int WriteFragment(bool& more) override;
    virtual int WriteGroup() = 0;

    // Composition time, then composition offset.
    static int Comparer(const CVideoSample* a, const CVideoSample* b);
    // Width and height of the picture's clean aperture in square pixels.
    static void GetTrackDimensions(CVideoProperties* video, uint32_t& width, uint32_t& height);
    // The time-code and caption tracks share their samples: only the first of
    // them moves the metadata into presentation order, the other only sorts.
    void SetReorders(bool value) { reorders = value; }

protected:
    // Moves the display-order metadata of the group into presentation order.
    void ReorderGroup();
    void SortGroup();
    void ClearGroup();
    bool HasQueue();
    void DropQueue();
    CVideoProperties* GetVideoProperties() const;
    int NewTrack(uint32_t handler);

    CMovContainerWriter* movWriter;
    bool reorders = true;
    // Null entries mark the end of the track.
    std::vector<CVideoSample*> group;
};

class CMovTimeCodeWriter : public CMovMetadataWriter {
public:
    CMovTimeCodeWriter(CMovContainerWriter* writer, CVideoProperties* properties, int mode);

    int BeginIndex() override;
    int WriteGroup() override;

    // The sample's carried time code at the track's rate; false when it has none.
    bool GetTimeCode(CVideoSample* sample, CTimeCode& out);
    const CTimeCode& GetCurrentTimeCode() const { return current; }

private:
    int WritePending();

    int mode;
    CTimeCode current;
    int64_t pendingStart = 0;
    uint32_t pendingDuration = 0;
};

class CMovCaptionWriter : public CMovMetadataWriter {
public:
    CMovCaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties, uint32_t type);

    int BeginIndex() override;
    int WriteGroup() override;
    virtual int GetCaptions(CVideoSample* sample, std::vector<unsigned char>& bytes) = 0;

private:
    int WriteSample(CVideoSample* sample);

    uint32_t type;
    int64_t captionDuration = 0;
};

class CMovC608CaptionWriter : public CMovCaptionWriter {
public:
    CMovC608CaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties);
    int GetCaptions(CVideoSample* sample, std::vector<unsigned char>& bytes) override;
};

class CMovC708CaptionWriter : public CMovCaptionWriter {
public:
    CMovC708CaptionWriter(CMovContainerWriter* writer, CVideoProperties* properties);
    int GetCaptions(CVideoSample* sample, std::vector<unsigned char>& bytes) override;

    // The caption distribution packet of one frame: cc_data triplets padded
    // with null captions to the count the frame rate needs.
    static int BuildPacket(int64_t timeScale, int64_t frameDuration, uint16_t sequence,
                           const std::vector<unsigned char>& triplets, std::vector<unsigned char>& packet);

private:
    uint16_t sequence = 0;
};

// Records a QuickTime movie: the MP4 writer's machinery with QuickTime
// sample descriptions, an optional time-code and caption track, and the
// movie's descriptive metadata.
class CMovContainerWriter : public CMpeg4ContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mov ");

    CMovContainerWriter();
    ~CMovContainerWriter() override;

    static int Register(const char* name);

    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    const char* GetDefaultExtension() override { return "mov"; }
    int WriteVideoSample(int media, CVideoSample* sample) override;
    int BeginIndexImpl() override;
    int EndIndexImpl() override;
    uint16_t GetMediaLanguage(CMediaProperties* properties) override;
    CMpeg4DataReference* NewDataReference() override;
    int WriteFragment(bool& more) override;

    // The Macintosh language code of a packed ISO 639-2 code.
    static uint16_t MacintoshLanguage(uint16_t packed);

    uint32_t GetDataCompression() const { return dataCompression; }
    int32_t GetClapMode() const { return clapMode; }
    int32_t GetTaptMode() const { return taptMode; }
    int32_t GetTimeCodeMode() const { return timeCodeMode; }
    uint32_t GetCaptionType() const { return captionType; }
    // Borrowed; null unless created by BeginIndex.
    CMovTimeCodeWriter* GetTimeCodeWriter() const { return timeCodeWriter; }
    CMovCaptionWriter* GetCaptionWriter() const { return captionWriter; }

protected:
    CMpeg4VideoWriter* NewVideoWriter(CVideoProperties* properties) override;
    CMpeg4AudioWriter* NewAudioWriter(CAudioProperties* properties) override;

private:
    int AddMovieMetadata();

    uint32_t dataCompression = 0;
    int32_t clapMode = 1;
    int32_t taptMode = 0;
    int32_t timeCodeMode = 0;
    uint32_t captionType = 0;
    CMovTimeCodeWriter* timeCodeWriter = nullptr;
    CMovCaptionWriter* captionWriter = nullptr;
};

} // namespace Orvelle::Kiv
