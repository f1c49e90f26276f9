#pragma once
// The reader of OP1b MXF files whose essence lies inside them ('oi1b'): each
// file package has its own essence container, and the material package plays
// them side by side as at most one video track (with the data track's ANC or
// VBI and the time code as picture metadata) and up to 32 audio tracks. A pull
// reader: each sample is looked up in its container's index when asked for.
#include "Media/Mxf/CMxfContainerReader.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMxfOp1bInternalContainerReader;
class CMxfOp1bInternalPackage;
class CMxfOp1bInternalReader;
class CVideoProperties;
struct MxfIndexEntry;

class CMxfOp1bInternalMediaReader : public CObject {
public:
    CMxfOp1bInternalMediaReader(CMxfOp1bInternalContainerReader* owner, CMxfOp1bInternalPackage* track);
    ~CMxfOp1bInternalMediaReader() override;
    virtual int BeginIndex();
    int EndIndex() { return 0; }

protected:
    CMxfOp1bInternalContainerReader* container; // not owned
    RObject<CMxfOp1bInternalPackage> package;
    int64_t duration = 0;
    int64_t position = 0;
};

class CMxfOp1bInternalVideoReader : public CMxfOp1bInternalMediaReader {
public:
    CMxfOp1bInternalVideoReader(CMxfOp1bInternalContainerReader* owner, CMxfOp1bInternalPackage* picture,
                                CMxfOp1bInternalPackage* data);
    ~CMxfOp1bInternalVideoReader() override;
    int BeginIndex() override;
    // The next picture (the caller's reference); null at the end.
    int ReadSample(CVideoSample*& sample);
    CVideoProperties* GetProperties() const; // reference added

private:
    RObject<CMxfOp1bInternalPackage> data;
    RObject<CVideoProperties> properties;
};

class CMxfOp1bInternalAudioReader : public CMxfOp1bInternalMediaReader {
public:
    CMxfOp1bInternalAudioReader(CMxfOp1bInternalContainerReader* owner, CMxfOp1bInternalPackage* sound);
    ~CMxfOp1bInternalAudioReader() override;
    int BeginIndex() override;
    // The next edit unit of sound (the caller's reference); null at the end.
    int ReadSample(CAudioSample*& sample);
    CAudioProperties* GetProperties() const; // reference added

private:
    RObject<CAudioProperties> properties;
    int64_t editUnit = 0; // the next edit unit; position counts sample frames
};

class CMxfOp1bInternalContainerReader
    : public CMxfContainerReader<CMxfOp1bInternalVideoReader, CMxfOp1bInternalAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("oi1b");
    static constexpr int kMaximumAudioTracks = 32;

    CMxfOp1bInternalContainerReader();
    ~CMxfOp1bInternalContainerReader() override;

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

    // The bytes of the container's edit unit (the caller's reference).
    int ReadEditUnit(uint32_t indexSid, uint32_t bodySid, int64_t editUnit, CByteArray*& bytes);
    // Where the container's edit unit lies: its first element's value.
    int LocateEditUnit(uint32_t indexSid, uint32_t bodySid, int64_t editUnit, MxfIndexEntry& entry,
                       int64_t& position, int64_t& size);

    CMxfOp1bInternalReader* GetPackageReader() const { return reader; }

private:
    RObject<CStream> stream;
    RObject<CMxfOp1bInternalReader> reader;
};

namespace ContainerReaderInventory {
// Adds the OP1b internal-essence reader to the container reader inventory under name.
int AddMxfOp1bInternalContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
