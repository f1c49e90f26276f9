#pragma once
// The core of every MXF file the library writes: the chain of partitions,
// the header metadata (primer, Preface, Identification, Content Storage,
// material package and what the subclass adds), index table segments built
// from the entries the essence writers collect, the essence container of a
// partition with its body offset, partitions and their KAG fill, and the
// random index pack. Which partitions exist and when they are written is the
// container writers' choice.
#include "CObject.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <vector>

namespace Orvelle::Kiv {

class CMxfContentStorage;
class CMxfEssenceContainer;
class CMxfGenericPackage;
class CMxfMaterialPackage;
class CMxfObjectList;
class CMxfPartition;
class CMxfPrimer;
class CMxfSourceClip;
class CMxfSourcePackage;
class CStream;
class CString;
template <typename T> class CValueList;

class CMxfWriter : public CObject {
public:
    ~CMxfWriter() override;

    virtual MxfUL GetOperationalPattern() = 0;
    virtual uint32_t GetKeyAlignmentGrid() { return keyAlignmentGrid; }
    virtual uint32_t GetHeaderPadding() { return headerPadding; }
    virtual uint16_t GetMajorVersion() { return majorVersion; }
    virtual uint16_t GetMinorVersion() { return minorVersion; }
    // 0x0102 or 0x0103 for versions 1.2 and 1.3, else 0.
    virtual uint16_t GetVersion();
    virtual uint32_t GetIndexStream() { return 1; }
    virtual uint32_t GetBodyStream() { return 2; }
    virtual MxfTimestamp GetTimestamp() { return timestamp; }
    virtual MxfUMID GetMaterial() { return material; }
    virtual void SetMaterial(const MxfUMID& value) { material = value; }
    virtual CString* GetMaterialName(); // reference added
    virtual void SetMaterialName(const char* name);
    virtual void SetMaterialName(CString* name);
    virtual MxfRational GetEditRate() = 0;
    virtual CTimeCode GetStartingTimeCode() { return startingTimeCode; }
    virtual int SetStartingTimeCode(const CTimeCode& value);
    virtual int64_t GetDuration() { return duration; }
    virtual int SetDuration(int64_t value);
    virtual int64_t GetIndexDuration() { return indexDuration; }
    virtual int SetIndexDuration(int64_t value);
    // Clears and fills the list with the file's essence container labels.
    virtual int GetEssenceContainers(CValueList<MxfUL>* labels) = 0;
    virtual int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes);
    virtual CMxfEssenceContainer* NewEssenceContainer() = 0;
    virtual int AddSourcePackages(CMxfObjectList* objects, CMxfPrimer* primer, CMxfContentStorage* storage,
                                  CMxfMaterialPackage* material) = 0;
    // Slice count, delta entries and edit unit byte count of a new segment.
    virtual int AddDeltaEntries(CMxfIndexTableSegment* segment) = 0;

    // Above 1 MiB refused.
    int SetKeyAlignmentGrid(uint32_t value);
    int SetHeaderPadding(uint32_t value);
    void SetMinorVersion(uint16_t value) { minorVersion = value; }

    // Partitions, each with a reference for the caller.
    CMxfPartition* GetHeaderPartition() const;
    CMxfPartition* GetFooterPartition() const;
    CMxfPartition* GetBodyPartition() const;
    CMxfPartition* AddBodyPartition();
    CMxfPartition* GetLatestPartition() const;
    CMxfPartition* GetPreviousPartition(CMxfPartition* partition) const;

    int AddHeaderMetadata(CMxfPartition* partition);
    // The same, for metadata rewritten in place: it fills exactly the room
    // (bytes) it was written in; metadata that no longer fits is refused.
    int AddHeaderMetadata(CMxfPartition* partition, int64_t room);
    int AddIndexTable(CMxfPartition* partition);
    int AddEssenceContainer(CMxfPartition* partition);
    int WritePartition(CStream* stream, CMxfPartition* partition);
    // Pads the partition's essence to the next multiple of the grid.
    int WriteFill(CStream* stream, CMxfPartition* partition);
    int WriteRandomIndex(CStream* stream);
    int AddIndexEntry(const MxfIndexEntry& entry);
    MxfIndexEntry& GetCurrentIndexEntry() { return current; }
    int GetPendingIndexEntryCount() const { return static_cast<int>(pending.size()); }

    int AddTimeCodeTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t trackId,
                         MxfRational editRate, int64_t duration, const CTimeCode& start);
    int AddSourceClipTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t trackId,
                           uint32_t trackNumber, const MxfUL& dataDefinition, MxfRational editRate,
                           int64_t start, int64_t duration, CMxfSourceClip*& clip);

    // The Identification's fixed product UID.
    static const MxfUUID ProductUid;

protected:
    CMxfWriter();

    uint32_t keyAlignmentGrid = 0;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 2;
    MxfTimestamp timestamp;
    MxfUMID material;
    RObject<CString> materialName;
    CTimeCode startingTimeCode;
    int64_t duration = 0;
    RObject<CValueList<MxfUL>> essenceContainers;
    RObject<CValueList<MxfUL>> schemes;
    uint32_t headerPadding = 0;
    RObject<CMxfPartition> header;
    RObject<CMxfPartition> footer;
    MxfIndexEntry current;
    int64_t indexDuration = 0;
    int64_t indexedPosition = 0;
    std::vector<MxfIndexEntry> pending;
};

// A writer whose material package plays one file source package (and, with a
// tape source name, a tape package behind it).
class CMxfSinglePackageWriter : public CMxfWriter {
public:
    ~CMxfSinglePackageWriter() override;

    int AddSourcePackages(CMxfObjectList* objects, CMxfPrimer* primer, CMxfContentStorage* storage,
                          CMxfMaterialPackage* material) override;
    virtual MxfUMID GetFileSource() { return fileSource; }
    virtual void SetFileSource(const MxfUMID& value) { fileSource = value; }
    virtual CString* GetFileSourceName(); // reference added
    virtual void SetFileSourceName(const char* name);
    virtual void SetFileSourceName(CString* name);
    virtual MxfUMID GetTapeSource() { return tapeSource; }
    virtual CString* GetTapeSourceName(); // reference added
    virtual void SetTapeSourceName(const char* name);
    virtual void SetTapeSourceName(CString* name);
    virtual int AddTracks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* material,
                          CMxfSourcePackage* file, CMxfSourcePackage* tape) = 0;

protected:
    CMxfSinglePackageWriter();

    MxfUMID fileSource;
    RObject<CString> fileSourceName;
    MxfUMID tapeSource;
    RObject<CString> tapeSourceName;
};

} // namespace Orvelle::Kiv
