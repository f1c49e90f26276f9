#pragma once

#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CIndexedContainerReader.h"
#include "Media/Container/CContainerMedia.h"

#include <atomic>
#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CGxfAncillaryMedia;
class CGxfContainerReader;
class CGxfMapPacket;
class CGxfMapTrackDescription;
class CGxfMediaPacket;
class CGxfPacket;
class CGxfTimeCodeMedia;
class CThread;
class CVideoProperties;
template <typename T> class CList;

// One medium of a GXF file: the track it reads and the queue its samples wait in.
class CGxfMediaReader : public CContainerMediaReader {
public:
    CGxfMediaReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track);
    ~CGxfMediaReader() override;

    // Starts and drops the sample queue.
    int BeginIndex() override;
    int EndIndex() override;
    bool IsReady() override;
    // A media packet of the file, in file order: the reader takes what belongs to it.
    virtual int AddPacket(CGxfMediaPacket* packet) = 0;

    CGxfMapTrackDescription* GetTrack() const { return track; }

protected:
    bool IsOwnPacket(CGxfMediaPacket* packet) const;

    CGxfContainerReader* container;
    CGxfMapTrackDescription* track;
};

// The video medium: one sample per frame packet, with the time code and
// ancillary data of the frame attached as metadata.
class CGxfVideoReader : public CGxfMediaReader {
public:
    CGxfVideoReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track);
    ~CGxfVideoReader() override;

    // Fills the properties from the track and the first picture packet.
    int Begin(CGxfMapPacket* map, CGxfMediaPacket* first);
    int AddPacket(CGxfMediaPacket* packet) override;

    // A time code track of the file (striped or recorded, as it says).
    int SetTimeCodeTrack(CGxfMapTrackDescription* timeCodeTrack, bool& striped);
    int SetAncillaryTrack(CGxfMapTrackDescription* ancillaryTrack);
    // With a reference added.
    CVideoProperties* GetProperties() const;

private:
    int AddVideoPacket(CGxfMediaPacket* packet);

    CVideoProperties* properties = nullptr;
    CGxfMapTrackDescription* timeCodeTrack = nullptr;
    bool stripedTimeCode = false;
    CTimeCode timeCode;
    CGxfTimeCodeMedia* timeCodeMedia = nullptr;
    int timeCodeIndex = 0;
    CGxfMapTrackDescription* ancillaryTrack = nullptr;
    CGxfAncillaryMedia* ancillaryMedia = nullptr;
    int ancillaryIndex = 0;
    int fieldsPerFrame = 2;
    // MPEG-2: frames by which display lags decoding, and the decode position in the group of pictures.
    int reorderDelay = 0;
    int groupIndex = 0;
};

// A mono PCM medium: one sample per audio packet.
class CGxfAudioReader : public CGxfMediaReader {
public:
    CGxfAudioReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track);
    ~CGxfAudioReader() override;

    int Begin(CGxfMapPacket* map);
    int AddPacket(CGxfMediaPacket* packet) override;
    // With a reference added.
    CAudioProperties* GetProperties() const;

private:
    CAudioProperties* properties = nullptr;
};

// Reads General Exchange Format files ('gxf '): at most one video medium and
// any number of mono audio media, indexed on a thread of its own.
class CGxfContainerReader : public CIndexedContainerReader<CGxfVideoReader, CGxfAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("gxf ");

    CGxfContainerReader();
    ~CGxfContainerReader() override;

    static int Register(const char* name);

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoMetadata;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                          CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The result the index thread ended with; 0 while it runs.
    int GetIndexResult() const { return indexResult; }

private:
    int ReadIndex() override;
    void IndexEnded(int result) override { indexResult = result; }
    // The owner stops with its index: nothing more comes.
    void QueuesEnded() override { SetReady(false); }
    // The packet at the data position, which then moves behind it.
    int ReadPacket(CGxfPacket*& packet);

    CGxfMapPacket* map = nullptr;
    CStream* stream = nullptr;
    int64_t dataPosition = 0;
    std::atomic<int> indexResult{0};
};

namespace ContainerReaderInventory {
// Registers the GXF reader under the name.
int AddGxfContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
