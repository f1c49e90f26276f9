#pragma once

#include "Media/Avi/CAviIndex.h"
#include "Media/Container/CContainer.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CWindowsAudioFormat;

class CAviContainerReader;
class CAviHeader;
class CAviIndexEntry;
class CAviReader;
class CAviStreamHeaderList;
template <typename T> class CList;

// What a video and an audio stream of an AVI file share: the stream's lists
// and its place in them. Samples are cut on demand, one per index entry, from
// the stream's super index when it has one, else from its 'idx1' entries.
// One client at a time reads a given stream.
class CAviMediaReader : public CObject {
public:
    CAviMediaReader(CAviContainerReader* owner, CAviHeader* mainHeader, CAviStreamHeaderList* streamList,
                    std::vector<AviSampleEntry> entries);
    ~CAviMediaReader() override;

    virtual int BeginIndex();

    int GetNextSample() const { return nextSample; }

protected:
    // Where the next sample lies; end true (and 0) past the last one.
    int GetNextEntry(long long& position, unsigned& length, bool& keyFrame, bool& end);
    // Position and size of the stream's first sample.
    int GetFirstEntry(long long& position, unsigned& length);
    // Whether the file was cut inside its movie data: the stream's header
    // then declares what was to be written rather than what the file holds.
    bool IsCut() const;
    // The stream's chunks as the samples walk them: how many, and the sum of
    // each one's length divided by unit (unit 0: the count only).
    int CountChunks(int64_t& chunks, int64_t& units, unsigned unit);

    CAviContainerReader* owner; // not counted
    CAviHeader* mainHeader;
    CAviStreamHeaderList* streamList;
    // The stream's samples by its 'idx1' entries.
    std::vector<AviSampleEntry> entries;
    int nextSample = 0;
};

class CAviVideoReader : public CAviMediaReader {
public:
    using CAviMediaReader::CAviMediaReader;
    ~CAviVideoReader() override;

    int BeginIndex() override;
    int ReadSample(CVideoSample*& sample);
    int ReadData(CContainerDataReference* reference, CMemoryDataReference*& out);
    // With a reference added, or null before BeginIndex.
    CVideoProperties* GetProperties() const;

private:
    int SetAvcProperties();

    CVideoProperties* properties = nullptr;
};

class CAviAudioReader : public CAviMediaReader {
public:
    using CAviMediaReader::CAviMediaReader;
    ~CAviAudioReader() override;

    int BeginIndex() override;
    int ReadSample(CAudioSample*& sample);
    // With a reference added, or null before BeginIndex.
    CAudioProperties* GetProperties() const;

private:
    // MP3 (Layer III) properties, and the frames a chunk of length bytes holds.
    int DescribeMp3(CWindowsAudioFormat* wave);
    int64_t Mp3Frames(unsigned length) const;

    CAudioProperties* properties = nullptr;
    // For MP3 audio, the samples of one frame; 0 for PCM.
    int samplesPerFrame = 0;
};

// Reads AVI files, OpenDML ones with RIFF 'AVIX' extensions included, as any
// number of video and audio media. The structure is read in BeginIndex; no
// thread of its own.
class CAviContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("avi ");

    CAviContainerReader();
    ~CAviContainerReader() override;

    static int Register(const char* name);

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int GetVideoMediaCount() override;
    int GetAudioMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CAudioProperties* GetAudioProperties(int index) override;
    int BeginIndex() override;
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // Fills the array from a file position under the stream's lock; a run that
    // goes past the end of the file is refused before anything is read.
    int ReadBytes(long long position, CByteArray* bytes);
    // The referenced bytes, checked against the file's length first.
    int ReadBytes(CContainerDataReference* reference, CByteArray*& bytes);
    // With a reference added, or null before BeginIndex.
    CAviReader* GetAviReader() const;

private:
    CStream* stream = nullptr;
    CAviReader* aviReader = nullptr;
    CList<CAviVideoReader>* videoReaders;
    CList<CAviAudioReader>* audioReaders;
};

} // namespace Orvelle::Kiv
