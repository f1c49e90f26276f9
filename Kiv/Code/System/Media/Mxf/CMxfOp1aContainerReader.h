#pragma once
// The reader of OP1a MXF files ('op1a'): at most one video track and up to 32
// audio tracks of frame-wrapped content packages. An index thread walks the
// packages in edit-unit order through the index tables and queues one sample
// per track and package pointing into the file; the bytes are loaded when the
// consumer asks for them.
#include "Media/Container/CContainerMedia.h"
#include "Media/Mxf/CMxfContainerReader.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMxfDataItem;
class CMxfElement;
class CMxfOp1aContainerReader;
class CMxfOp1aMultitrackReader;
class CMxfPictureItem;
class CMxfSoundElement;
class CMxfSoundItem;
class CThread;
class CVideoProperties;
struct MxfIndexEntry;

class CMxfOp1aMediaReader : public CContainerMediaReader {
public:
    explicit CMxfOp1aMediaReader(CMxfOp1aContainerReader* owner);

protected:
    CMxfOp1aContainerReader* container; // not owned
};

class CMxfOp1aVideoReader : public CMxfOp1aMediaReader {
public:
    CMxfOp1aVideoReader(CMxfOp1aContainerReader* owner, CMxfPictureItem* picture, CMxfDataItem* data);
    ~CMxfOp1aVideoReader() override;
    int BeginIndex() override;
    // Queues the picture of the content package just read.
    int ReadSample(const MxfIndexEntry& entry, int64_t package);
    CVideoProperties* GetProperties() const; // reference added
    // Not referenced: the reader holds them while it lives.
    CMxfPictureItem* GetPictureItem() const { return picture; }
    CMxfDataItem* GetDataItem() const { return data; }
    // The numbers the tracks' element keys end with, as the file package names them.
    uint32_t GetPictureTrackNumber() const { return pictureNumber; }
    uint32_t GetDataTrackNumber() const { return dataNumber; }

private:
    RObject<CMxfPictureItem> picture;
    RObject<CMxfDataItem> data;
    uint32_t pictureNumber;
    uint32_t dataNumber;
    RObject<CVideoProperties> properties;
    int sampleDuration = 0;
};

class CMxfOp1aAudioReader : public CMxfOp1aMediaReader {
public:
    CMxfOp1aAudioReader(CMxfOp1aContainerReader* owner, CMxfSoundItem* sound);
    // A clip-wrapped track, whose edit units the index finds in its clip.
    CMxfOp1aAudioReader(CMxfOp1aContainerReader* owner, CMxfSoundElement* clip);
    ~CMxfOp1aAudioReader() override;
    int BeginIndex() override;
    // Queues the sound of the content package just read.
    int ReadSample();
    // Queues the clip's next run of edit units, up to a second of sound;
    // false in done once the clip has been queued whole.
    int ReadClipSample(bool& done);
    CAudioProperties* GetProperties() const;              // reference added
    CMxfSoundItem* GetSoundItem() const { return sound; } // not referenced; null for a clip
    uint32_t GetTrackNumber() const { return number; }

private:
    // What the first ADTS header says of the stream.
    int SetAacProperties();
    // One sample for each ADTS frame of the element, its header left out.
    int ReadAdtsFrames(int64_t position, int64_t length);

    RObject<CMxfSoundItem> sound;
    RObject<CMxfSoundElement> clip;
    uint32_t number;
    RObject<CAudioProperties> properties;
    int64_t clipUnit = 0; // the clip's next edit unit
};

class CMxfOp1aContainerReader : public CMxfContainerReader<CMxfOp1aVideoReader, CMxfOp1aAudioReader> {
public:
    static constexpr uint32_t ComponentID = FourCharCode("op1a");
    static constexpr int kMaximumAudioTracks = 32;

    CMxfOp1aContainerReader();
    ~CMxfOp1aContainerReader() override;

    int Validate(CStream* stream) override;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    int BeginIndex() override;
    int EndIndex() override;

    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoMetadata;
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int ReadVideoMetadata(int media, uint32_t elementType, CContainerDataReference* reference,
                          CMemoryDataReference*& out) override;
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;

    // The value of the element with the track number in the edit unit's
    // content package (the caller's reference); null when there is none.
    int ReadSample(int64_t editUnit, uint32_t trackNumber, CByteArray*& bytes);

    CStream* GetStream() const { return stream; }
    // While the index thread runs, its items' elements are the thread's: the
    // tracks' numbers are read from the package's tracks instead.
    CMxfOp1aMultitrackReader* GetPackageReader() const { return reader; }
    CMxfElement* GetSystemElement() const { return systemElement; }
    // The position and size of a clip's edit unit.
    int LookUpClip(int64_t editUnit, int64_t& position, int64_t& size);
    uint32_t GetDataContainer() const { return dataContainer; }

private:
    static void* IndexThread(void* argument);
    int ReadIndex();
    int ReadContentPackage();
    // The index entry and file position of the edit unit, read through from;
    // the second form gives the edit unit's bytes in a clip.
    int LookUp(CStream* from, int64_t editUnit, MxfIndexEntry& entry, int64_t& position);
    int LookUp(CStream* from, int64_t editUnit, MxfIndexEntry& entry, int64_t& position, int64_t& size);
    // Queues the clip-wrapped tracks' sound, a run of each in turn.
    int ReadClips();
    // The KLV header at position in stream; position moves to its value.
    int ReadContentElement(CStream* stream, int64_t& position, CMxfElement*& element);
    void StopThread();

    RObject<CThread> thread;
    int64_t duration = 0;
    int64_t packages = 0;
    RObject<CMxfOp1aMultitrackReader> reader;
    RObject<CStream> stream;
    RObject<CStream> indexStream; // the index thread's
    RObject<CMxfElement> systemElement;
    uint32_t dataContainer = 0;
    bool clips = false; // a sound track file's clip instead of content packages
};

namespace ContainerReaderInventory {
// Adds the OP1a reader to the container reader inventory under name.
int AddMxfOp1aContainerReader(const char* name);
} // namespace ContainerReaderInventory

} // namespace Orvelle::Kiv
