#pragma once

#include "Media/CContainerDataReference.h"
#include "Media/Container/CContainer.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMpeg4ContainerReader;
class CMpeg4DataReference;
class CMpeg4FileType;
class CMpeg4ImageDescription;
class CMpeg4Media;
class CMpeg4Movie;
class CMpeg4Reader;
class CMpeg4SoundDescription;
class CMpeg4Track;
class CVideoProperties;

// Where a sample's bytes lie in an ISO base media file ('.mp4'), with the
// 1-based sample description it was coded with.
class CMpeg4ContainerDataReference : public CContainerDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode(".mp4");

    CMpeg4ContainerDataReference(uint32_t descriptionIndex, int64_t position, int length);
    bool IsType(uint32_t type) override;
    uint32_t GetSampleDescriptionIndex() const { return descriptionIndex; }

private:
    uint32_t descriptionIndex;
};

// The sample format a sound entry resolves to, byte order included (byteOrder
// 1 little-endian, 2 big-endian, 0 unstated); RESULT_NOT_SUPPORTED for an
// 'lpcm' sample size nothing reads.
int ResolveMpeg4AudioFormat(uint32_t dataFormat, int byteOrder, int version, int bits, uint32_t flags,
                            uint32_t& format);

// Hint bits of the samples handed out.
inline constexpr int MPEG4_HINT_DISCONTINUITY = 2;
inline constexpr int MPEG4_HINT_EXCLUDED = static_cast<int>(0x80000000u);

// One track of an open file: a cursor over its sample table and the reading
// of sample bytes through the media's data references.
class CMpeg4MediaReader : public CObject {
public:
    CMpeg4MediaReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media);
    ~CMpeg4MediaReader() override;

    virtual int BeginIndex();
    // The bytes named by the reference, as a buffer reference.
    virtual int ReadData(CContainerDataReference* reference, CMemoryDataReference*& out);
    // A new array of the reference's length.
    virtual int ReadData(CContainerDataReference* reference, CByteArray*& out);
    // The whole of one sample by its index in the table.
    int ReadData(int64_t sampleIndex, CByteArray*& out);

    // Borrowed.
    CMpeg4Track* GetTrack() const { return track; }
    CMpeg4Media* GetMedia() const { return media; }
    CMpeg4ContainerReader* GetOwner() const { return owner; }

protected:
    CMpeg4ContainerReader* owner;
    CMpeg4Track* track;
    CMpeg4Media* media;
    int64_t sampleIndex = 0;
    int64_t time1 = 0;
    int64_t time2 = 0;
};

// A video or sound track played through its edit list.
class CMpeg4EssenceReader : public CMpeg4MediaReader {
public:
    using CMpeg4MediaReader::CMpeg4MediaReader;

protected:
    // Moves to the next edit once the current one's samples are used up.
    int ReadEdit();
    // ReadEdit until an edit gives samples, an empty edit comes or the list ends.
    int ReadEdits();
    void ResetCursor();
    // Trims of [start, start + length) against the current edit; false when
    // it lies outside (the sample is then excluded).
    bool Overlap(int64_t start, int64_t length, int64_t& head, int64_t& tail) const;

    bool discontinuity = false;
    int32_t editIndex = 0;
    int64_t editMediaTime = 0;
    int64_t editDuration = 0;
    int64_t endIndex = 0;
    // Media time before an edit's start whose samples are read as excluded
    // pre-roll; 0 reads from the sync sample the edit starts in.
    int64_t preRoll = 0;
    // No edit list: every sample is shown whole.
    bool wholeMedia = false;
};

class CMpeg4VideoReader : public CMpeg4EssenceReader {
public:
    CMpeg4VideoReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                      CMpeg4ImageDescription* description);
    ~CMpeg4VideoReader() override;

    int BeginIndex() override;
    using CMpeg4MediaReader::ReadData;
    int ReadData(CContainerDataReference* reference, CMemoryDataReference*& out) override;
    // The next sample in decode order (null at the end) and its presentation
    // time on the movie timeline in movie time-scale units.
    int ReadSample(CVideoSample*& sample, int64_t& time);

    // Borrowed.
    CVideoProperties* GetProperties() const { return properties; }
    CMpeg4ImageDescription* GetDescription() const { return description; }

    // Property scans over the first samples and sample 0 checks.
    int SetMpeg2Properties(uint32_t format);
    int SetMpeg4AvcProperties(uint32_t format, int64_t timeScale, int64_t frameDuration);
    int SetMpegHevcProperties(uint32_t format, int64_t timeScale, int64_t frameDuration);
    int SetProResProperties();
    int SetDifProperties(uint32_t format);

private:
    int BuildProperties();
    // With several sample descriptions, an AVC unit gets the parameter sets
    // of its own description where it lacks them (bytes may be replaced).
    int CompleteAccessUnit(CContainerDataReference* reference, CByteArray*& bytes);

    CMpeg4ImageDescription* description;
    CVideoProperties* properties = nullptr;
};

class CMpeg4AlacSpecificBox;
class CMpeg4Box;

class CMpeg4AudioReader : public CMpeg4EssenceReader {
public:
    CMpeg4AudioReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                      CMpeg4SoundDescription* description);
    ~CMpeg4AudioReader() override;

    int BeginIndex() override;
    int ReadSample(CAudioSample*& sample);

    CAudioProperties* GetProperties() const { return properties; }
    CMpeg4SoundDescription* GetDescription() const { return description; }

    int SetMpegProperties();

private:
    int BuildProperties();
    int SetAlacProperties(CMpeg4AlacSpecificBox* box);
    int SetDolbyChannels(uint32_t format, CMpeg4Box* box);

    CMpeg4SoundDescription* description;
    CAudioProperties* properties = nullptr;
};

// Reads ISO base media files ('mp4 '): the movie box is parsed when indexing
// begins, samples are worked out on demand and their bytes read when asked.
class CMpeg4ContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mp4 ");

    CMpeg4ContainerReader();
    ~CMpeg4ContainerReader() override;

    // Registers the reader ('mp4 ') under the display name.
    static int Register(const char* name);

    int Validate(CStream* stream) override;
    int BeginIndex() override;
    int EndIndex() override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetVideoMediaCount() override;
    int GetAudioMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CAudioProperties* GetAudioProperties(int index) override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadAudioSample;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The language code put into a track's properties: the media header's.
    virtual uint16_t GetLanguage(CMpeg4Media* media);

    // Reads length bytes at position through the data reference entry, under
    // the stream's monitor. RESULT_END_OF_STREAM when fewer bytes exist.
    int ReadBytes(CMpeg4DataReference* entry, int64_t position, unsigned char* buffer, int length);
    int ReadBytes(CMpeg4DataReference* entry, int64_t position, CByteArray* buffer);
    // False when bytes of this file named by the entry would run past its end
    // (checked before a buffer is made for them).
    bool InFile(CMpeg4DataReference* entry, int64_t position, int64_t length);

    // Borrowed; null before BeginIndex.
    CMpeg4Movie* GetMovie() const { return movie; }
    CMpeg4FileType* GetFileType() const { return fileType; }

protected:
    explicit CMpeg4ContainerReader(uint32_t format);

    // The box scan of the probes. skip lists the types passed over by size
    // (ended by 0); score gives the result for the first other box.
    static int Probe(CStream* stream, const uint32_t* skip,
                     int (*score)(uint32_t type, CMpeg4FileType* fileType));
    // Steps 1 to 4 of opening: stream, file type, movie and its folder.
    int OpenMovie(const char* logName);
    // The reader of a sound track, appended on success; a track without
    // samples or without a rate to time them is passed over (and counted).
    int AddAudioTrack(CMpeg4Track* track, CMpeg4Media* media);
    // Replaces the video reader; the description is the one to read with. A
    // track without samples or time scale is passed over and keeps the one before.
    int SetVideoTrack(CMpeg4Track* track, CMpeg4Media* media, CMpeg4ImageDescription* description);
    // RESULT_NOT_SUPPORTED when tracks were passed over for want of timing and
    // none is left to read; 0 otherwise.
    int CheckTracksLeft(const char* logName) const;
    int ReadVelocityProxyMetadata();
    CMpeg4VideoReader* GetVideoReader() const { return videoReader; }

    CStream* stream = nullptr;
    CMpeg4Reader* boxReader = nullptr;
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Movie* movie = nullptr;
    CMpeg4VideoReader* videoReader = nullptr;
    std::vector<CMpeg4AudioReader*> audioReaders;
    // Tracks refused because their samples could not be timed.
    int untimedTracks = 0;
};

} // namespace Orvelle::Kiv
