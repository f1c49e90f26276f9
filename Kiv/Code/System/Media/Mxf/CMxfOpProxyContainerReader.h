#pragma once
// The reader of MXF proxy files ('oppd'): MPEG-4 visual pictures and A-law
// sound, eight bytes before the header partition, one content package of
// two seconds an edit unit. The picture element of a package is a constant
// 384,000 bytes cut into equal groups, each a group-of-VOP header and the
// VOPs of its frames. An index thread walks the packages through the index
// loaded with the header and queues one sample per frame and one per
// package of sound; a frame's bytes are cut out of its group when asked for.
#include "Media/CContainerDataReference.h"
#include "Media/Container/CContainerMedia.h"
#include "Media/Mxf/CMxfContainerReader.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMxfOpProxyContainerReader;
class CMxfOpProxyReader;
class CMpeg4VideoAccessUnit;
class CMxfPictureItem;
class CMxfSoundItem;
class CThread;
class CVideoProperties;

// A frame of a proxy picture element: the element's key position, the
// frame's share of the element, its group and its place in the group.
class CMxfOpProxyVideoDataReference : public CContainerDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("oppd");

    CMxfOpProxyVideoDataReference(int64_t position, int length, int group, int frame);
    bool IsType(uint32_t type) override;
    int GetGroup() const { return group; }
    int GetFrame() const { return frame; }

private:
    int group;
    int frame;
};

class CMxfOpProxyMediaReader : public CContainerMediaReader {
public:
    explicit CMxfOpProxyMediaReader(CMxfOpProxyContainerReader* owner);

protected:
    CMxfOpProxyContainerReader* container; // not owned
};

class CMxfOpProxyVideoReader : public CMxfOpProxyMediaReader {
public:
    static constexpr int kElementSize = 384000;

    CMxfOpProxyVideoReader(CMxfOpProxyContainerReader* owner, CMxfPictureItem* picture);
    ~CMxfOpProxyVideoReader() override;
    int BeginIndex() override;
    // Queues the frames of the picture element whose key is at position.
    int AddPictureElement(int64_t position);
    // The frame's access unit (the caller's reference), its group read and
    // parsed once (under the stream's lock).
    int ReadFrame(CStream* stream, CMxfOpProxyVideoDataReference* reference, CMpeg4VideoAccessUnit*& unit);
    CVideoProperties* GetProperties() const; // reference added

private:
    int ReadGroup(CStream* stream, int64_t position, int group);

    RObject<CMxfPictureItem> picture;
    RObject<CVideoProperties> properties;
    int groups = 0;
    int framesPerGroup = 0;
    // The group parsed last: each frame's access unit as a decoder takes it.
    int64_t cachedPosition = 0;
    int cachedGroup = -1;
    std::vector<RObject<CMpeg4VideoAccessUnit>> cachedFrames;
};

class CMxfOpProxyAudioReader : public CMxfOpProxyMediaReader {
public:
    CMxfOpProxyAudioReader(CMxfOpProxyContainerReader* owner, CMxfSoundItem* sound);
    ~CMxfOpProxyAudioReader() override;
    int BeginIndex() override;
    // Queues the sound of the element whose key is at position.
    int AddSoundElement(int64_t position);
    CAudioProperties* GetProperties() const; // reference added

private:
    RObject<CMxfSoundItem> sound;
    RObject<CAudioProperties> properties;
    int64_t packetsPerPackage = 0;
    int64_t queued = 0;
};

class CMxfOpProxyContainerReader
    : public CMxfContainerReader<CMxfOpProxyVideoReader, CMxfOpProxyAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("oppd");
    static constexpr int kMaximumAudioTracks = 32;

    CMxfOpProxyContainerReader();
    ~CMxfOpProxyContainerReader() override;

    // 256 for a partition pack after the run-in naming the proxy pattern.
    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;
    int EndIndex() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    // References of another kind: RESULT_TYPE_MISMATCH.
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    CMxfOpProxyReader* GetMxfReader() const { return reader; }
    int64_t GetDuration() const { return duration; }
    int64_t GetFrameCount() const { return frames; }
    void CountFrame() { ++frames; }

private:
    static void* IndexThread(void* argument);
    int AddContentPackages();
    void StopThread();

    RObject<CStream> stream;
    RObject<CMxfOpProxyReader> reader;
    RObject<CThread> thread;
    int64_t duration = 0;
    int64_t frames = 0;
};

namespace ContainerReaderInventory {
// Adds the proxy reader to the container reader inventory under name.
int AddMxfOpProxyContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
