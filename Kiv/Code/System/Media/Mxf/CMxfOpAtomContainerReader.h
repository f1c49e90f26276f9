#pragma once
// The reader of OP-Atom MXF file sets ('atom'): one clip-wrapped file per
// track, read as one asset with at most one video track, its sound tracks
// and the data track's ANC or VBI as picture metadata. A pull reader: each
// sample is looked up in its file's index on the caller's thread.
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfContainerReader.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMxfOpAtomReader;
class CMxfOpAtomReaderPackage;
class CVideoProperties;

// One track's file, where it is read to, and what it is described as.
struct CMxfOpAtomTrack {
    RObject<CMxfOpAtomReader> reader;
    RObject<CStream> stream;
    int64_t position = 0;
    int64_t duration = 0;
};

struct CMxfOpAtomVideoTrack : CMxfPulledMedium<CVideoProperties>, CMxfOpAtomTrack {
    CTimeCode timeCode;
    CMxfOpAtomTrack data;
    uint32_t dataContainer = 0; // 'ANC ', 'VBI ' or 0
};

struct CMxfOpAtomAudioTrack : CMxfPulledMedium<CAudioProperties>, CMxfOpAtomTrack {};

class CMxfOpAtomContainerReader : public CMxfContainerReader<CMxfOpAtomVideoTrack, CMxfOpAtomAudioTrack> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("atom");

    CMxfOpAtomContainerReader();
    ~CMxfOpAtomContainerReader() override;

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;
    int EndIndex() override;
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
    using Track = CMxfOpAtomTrack;
    using Video = CMxfOpAtomVideoTrack;
    using Audio = CMxfOpAtomAudioTrack;

    int BeginVideo();
    int BeginAudio(Audio& audio);
    // The edit unit's bytes of the track (the caller's reference).
    int ReadEditUnit(Track& track, int64_t editUnit, CByteArray*& bytes);

    RObject<CMxfOpAtomReaderPackage> package;
};

namespace ContainerReaderInventory {
// Adds the OP-Atom reader to the container reader inventory under name.
int AddMxfOpAtomContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
