#pragma once
// The reader of IMF packages, opened on a package's composition playlist:
// the asset map finds the track files the playlist names; the first segment
// gives one video media (its last main image sequence) and one audio media per
// main audio sequence, each read whole from the first resource's track file.
#include "Media/Mxf/CMxfContainerReader.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CDcpAssetMap;
class CImfSequence;
class CMxfImfContainerReader;
class CMxfImfTrackFileIndex;
class CMxfOp1aPictureReader;
class CMxfOp1aReader;
class CMxfOp1aSoundReader;
class CStream;
class CVideoProperties;

// One track of the composition, read from one track file.
class CMxfImfMediaReader : public CObject {
public:
    CMxfImfMediaReader(CMxfImfContainerReader* owner, CMxfOp1aReader* reader);
    ~CMxfImfMediaReader() override;

    virtual int BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence);
    virtual int EndIndex() { return 0; }
    CStream* GetStream() const { return stream; }

protected:
    CMxfImfContainerReader* container; // not owned
    RObject<CMxfOp1aReader> reader;
    RObject<CStream> stream;
    RObject<CMxfImfTrackFileIndex> index;
    int64_t count = 0;
    int64_t position = 0;
};

class CMxfImfVideoReader : public CMxfImfMediaReader {
public:
    CMxfImfVideoReader(CMxfImfContainerReader* owner, CMxfOp1aPictureReader* picture);
    ~CMxfImfVideoReader() override;

    int BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence) override;
    // The next sample; a null sample ends the media.
    int ReadSample(CVideoSample*& sample);
    CVideoProperties* GetProperties() const; // reference added
    // Attaches the JPEG 2000 decoder configuration of the track file's
    // sub-descriptor to the properties.
    int SetJpeg2000Properties();

private:
    CMxfOp1aPictureReader* picture; // the reader's own, held by the base
    RObject<CVideoProperties> properties;
};

class CMxfImfAudioReader : public CMxfImfMediaReader {
public:
    CMxfImfAudioReader(CMxfImfContainerReader* owner, CMxfOp1aSoundReader* sound);
    ~CMxfImfAudioReader() override;

    int BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence) override;
    int ReadSample(CAudioSample*& sample);
    CAudioProperties* GetProperties() const; // reference added

private:
    CMxfOp1aSoundReader* sound; // the reader's own, held by the base
    RObject<CAudioProperties> properties;
    MxfRational sampleRate;
};

class CMxfImfContainerReader : public CMxfContainerReader<CMxfImfVideoReader, CMxfImfAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("imf ");

    CMxfImfContainerReader();
    ~CMxfImfContainerReader() override;

    static int Register(const char* name);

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

    // A track file of the package by its path in the asset map.
    int OpenTrackFile(CString* path, CStream*& stream) { return OpenStream(path, stream); }

private:
    // Reads one package document by name into the object.
    int ReadDocument(const char* name, CObject* document);
};

namespace ContainerReaderInventory {
// Adds the IMF package reader to the container reader inventory under name.
int AddMxfImfContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
