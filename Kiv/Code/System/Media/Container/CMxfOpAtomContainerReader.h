#pragma once
// The reader of OP-Atom MXF file sets ('atom'): one clip-wrapped file per
// track, read as one asset with at most one video track, its sound tracks
// and the data track's ANC or VBI as picture metadata. A pull reader: each
// sample is looked up in its file's index on the caller's thread.
#include "Media/CTimeCode.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMxfOpAtomReader;
class CMxfOpAtomReaderPackage;
class CVideoProperties;

class CMxfOpAtomContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("atom");

    CMxfOpAtomContainerReader();
    ~CMxfOpAtomContainerReader() override;

    int Validate(CStream* stream) override;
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
    bool WaitForMedia(int milliseconds) override;
    bool IsReady() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadAudioSample;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoMetadata;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                          CMemoryDataReference*& out) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

private:
    // One track's file, where it is read to, and what it is described as.
    struct Track {
        RObject<CMxfOpAtomReader> reader;
        RObject<CStream> stream;
        int64_t position = 0;
        int64_t duration = 0;
    };
    struct Video : Track {
        RObject<CVideoProperties> properties;
        CTimeCode timeCode;
        Track data;
        uint32_t dataContainer = 0; // 'ANC ', 'VBI ' or 0
    };
    struct Audio : Track {
        RObject<CAudioProperties> properties;
    };

    int BeginVideo();
    int BeginAudio(Audio& audio);
    // The edit unit's bytes of the track (the caller's reference).
    int ReadEditUnit(Track& track, int64_t editUnit, CByteArray*& bytes);

    RObject<CMxfOpAtomReaderPackage> package;
    std::vector<Video> video;
    std::vector<Audio> audio;
};

namespace ContainerReaderInventory {
// Adds the OP-Atom reader to the container reader inventory under name.
int AddMxfOpAtomContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
