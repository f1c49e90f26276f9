#pragma once
// The reader of OP1b MXF files whose essence lies in other files ('oe1b'):
// the file read holds only header metadata, and each track's essence is an
// OP1a file named by its descriptor's locator. The media are those of the
// internal-essence reader; every sample points into its track's own file.
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfContainerReader.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMxfOp1aReader;
class CMxfOp1bExternalPackage;
class CMxfOp1bExternalReader;
class CVideoProperties;

// One track's external file, where it is read to, and its length.
struct CMxfOp1bExternalTrack {
    RObject<CMxfOp1aReader> reader;
    RObject<CStream> stream;
    int64_t position = 0;
    int64_t duration = 0;
};

struct CMxfOp1bExternalVideoTrack : CMxfPulledMedium<CVideoProperties>, CMxfOp1bExternalTrack {
    CTimeCode timeCode;
    CMxfOp1bExternalTrack data;
    uint32_t dataContainer = 0; // 'ANC ', 'VBI ' or 0
};

struct CMxfOp1bExternalAudioTrack : CMxfPulledMedium<CAudioProperties>, CMxfOp1bExternalTrack {
    int sampleRate = 0;
    int64_t editUnit = 0; // the next edit unit; position counts sample frames
};

class CMxfOp1bExternalContainerReader
    : public CMxfContainerReader<CMxfOp1bExternalVideoTrack, CMxfOp1bExternalAudioTrack> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("oe1b");

    CMxfOp1bExternalContainerReader();
    ~CMxfOp1bExternalContainerReader() override;

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;
    int EndIndex() override;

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
    using Video = CMxfOp1bExternalVideoTrack;
    using Audio = CMxfOp1bExternalAudioTrack;

    // Opens the package's file through the context and reads its header metadata.
    int OpenPackage(CMxfOp1bExternalPackage* package, CMxfOp1aReader* reader, RObject<CStream>& stream);
    int BeginMedia();
    int BeginVideo(CMxfOp1bExternalPackage* picture, CMxfOp1bExternalPackage* data);
    int BeginAudio(CMxfOp1bExternalPackage* sound, Audio& audio);

    RObject<CStream> stream;
    RObject<CMxfOp1bExternalReader> reader;
};

namespace ContainerReaderInventory {
// Adds the OP1b external-essence reader to the container reader inventory under name.
int AddMxfOp1bExternalContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
