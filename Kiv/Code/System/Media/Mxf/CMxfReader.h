#pragma once
// Reader cores of MXF files. Opening reads the header partition, the random
// index pack and the footer partition; body partitions are read one at a time
// as index lookups need them, linked into one chain, and the index entries of
// reordered essence learn their display displacement as segments arrive.
#include "CObject.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CMxfDescriptiveMetadata;
class CMxfEssenceContainer;
class CMxfIndexEntryArrayItem;
class CMxfIndexTableSegment;
class CMxfMaterialPackage;
class CMxfObjectList;
class CMxfRandomIndex;
struct MxfIndexEntry;
class CMxfTimeCodeComponent;
class CMxfPartition;
class CStream;
template <typename T> class CValueList;

class CMxfReader : public CObject {
public:
    CMxfReader();
    ~CMxfReader() override;

    virtual const MxfUL& GetOperationalPattern() = 0;
    // Reads the partitions at the run-in offset, requires a Preface, copies
    // its lists and calls GetMaterialPackage; 0 for any non-negative result.
    virtual int ReadHeaderMetadata(CStream* stream);
    virtual int GetMaterialPackage() = 0;
    // A container for a body partition's essence (the caller's reference), or
    // null to choose one from the partition's essence container labels.
    virtual CMxfEssenceContainer* NewEssenceContainer() { return nullptr; }

    CMxfPartition* GetHeaderPartition() const; // reference added
    CMxfPartition* GetFooterPartition() const; // reference added, null when none was read
    CMxfRandomIndex* GetRandomIndex() const;   // reference added, null when none was read
    int GetBodyPartitionCount() const { return static_cast<int>(bodyPartitions.size()); }
    CMxfDescriptiveMetadata* GetDescriptiveMetadata() const; // reference added

    // The steps of opening and of the partition search, in file order.
    int ReadHeaderPartition(CStream* stream);
    int ReadRandomIndex(CStream* stream);
    int ReadFooterPartition(CStream* stream);
    // A partition pack at the stream position and what follows it.
    int ReadPartition(CStream* stream, CMxfPartition*& partition);
    int ReadPartition(CStream* stream, const MxfUL& key, CMxfPartition*& partition);
    // The next partition in file order, kept and linked; 0 with null at the end.
    int ReadNextPartition(CStream* stream, CMxfPartition*& partition);
    int LinkPartitions();
    int ReorderIndexTable(uint32_t indexSid);
    // Fills the reorder offsets of current from the temporal offsets of its
    // entries; previous and next may be null.
    static int ReorderIndexTable(CMxfIndexEntryArrayItem* previous, CMxfIndexEntryArrayItem* current,
                                 CMxfIndexEntryArrayItem* next);

    // Lookups over the partitions already read and linked; nothing is read.
    // The segment is null (result 0) when the edit unit is not known yet.
    int GetIndexTableSegment(uint32_t indexSid, int64_t editUnit, CMxfIndexTableSegment*& segment,
                             MxfIndexEntry& entry);
    int GetBodyPartition(uint32_t bodySid, const MxfIndexEntry& entry, CMxfPartition*& partition);
    int GetIndexEntry(uint32_t indexSid, uint32_t bodySid, int64_t editUnit, CMxfIndexTableSegment*& segment,
                      MxfIndexEntry& entry, int64_t& position);
    // As GetIndexEntry, reading further partitions until the answer is known,
    // under the stream's lock. The second form gives the first essence
    // element's value position and size (clip wrapping: the edit unit's bytes).
    int ReadIndexEntry(CStream* stream, uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                       MxfIndexEntry& entry, int64_t& position);
    int ReadIndexEntry(CStream* stream, uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                       MxfIndexEntry& entry, int64_t& position, int64_t& size);
    const CTimeCode& GetStartingTimeCode() const { return startingTimeCode; }
    const MxfUMID& GetMaterialPackageUmid() const { return materialPackage; }
    CValueList<MxfUL>* GetEssenceContainers() const;          // reference added
    CValueList<MxfUL>* GetDescriptiveMetadataSchemes() const; // reference added
    uint16_t GetRunIn() const { return runIn; }
    void SetRunIn(uint16_t bytes) { runIn = bytes; }

    // The header partition's header metadata, whatever its status (reference
    // added; null without a header partition).
    CMxfObjectList* GetHeaderMetadata() const;
    // The header metadata the package walks of OP1a and internal OP1b files
    // use: the footer partition's when it holds some, which an open header's
    // was completed into, else the header partition's when it holds some
    // (reference added; null when neither does).
    CMxfObjectList* GetPackageMetadata() const;

protected:
    // The starting time code from a time code component on a track of the rate.
    int SetStartingTimeCode(const MxfRational& rate, CMxfTimeCodeComponent* component);
    // Every time code track of the package in turn sets the starting time
    // code; tracks with a part missing are logged under method and skipped.
    int ReadTimeCodeTracks(CMxfObjectList* metadata, CMxfMaterialPackage* package, const char* method);
    // A new descriptive metadata handler for the Preface's schemes (none when
    // the library knows none of them), handed every DM track of the package,
    // whatever its class, with the starting time code; a track without its
    // sequence is logged under method and skipped, a handler's error returned.
    int ReadDescriptiveMetadata(CMxfObjectList* metadata, CMxfMaterialPackage* package, const char* method);
    // Takes the other reader's partitions, lists, ids and time code.
    void CopyReaderState(const CMxfReader& other);

    // Parses byte count bytes at the stream position into list.
    static int ReadObjects(CStream* stream, int64_t count, CMxfObjectList* list, const char* method);
    int ReadBodyPartitionsUntil(CStream* stream, bool& more);

    RObject<CMxfPartition> headerPartition;
    RObject<CMxfPartition> footerPartition;
    std::vector<RObject<CMxfPartition>> bodyPartitions;
    RObject<CMxfRandomIndex> randomIndex;
    RObject<CMxfDescriptiveMetadata> descriptiveMetadata;
    int64_t nextReadPosition = 0;
    CValueList<MxfUL>* essenceContainers;
    CValueList<MxfUL>* descriptiveMetadataSchemes;
    MxfUMID materialPackage;
    CTimeCode startingTimeCode;
    uint16_t runIn = 0;
};

// A reader of a file with one file package that the material package plays.
class CMxfSinglePackageReader : public CMxfReader {
public:
    const MxfUMID& GetFilePackageUmid() const { return filePackage; }
    MxfRational GetEditRate() const { return editRate; }
    int64_t GetDuration() const { return duration; }
    uint32_t GetIndexStream() const { return indexSid; }
    uint32_t GetBodyStream() const { return bodySid; }
    using CMxfReader::GetIndexEntry;
    using CMxfReader::ReadIndexEntry;
    int GetIndexEntry(int64_t editUnit, CMxfIndexTableSegment*& segment, MxfIndexEntry& entry,
                      int64_t& position) {
        return GetIndexEntry(indexSid, bodySid, editUnit, segment, entry, position);
    }
    int ReadIndexEntry(CStream* stream, int64_t editUnit, MxfIndexEntry& entry, int64_t& position) {
        return ReadIndexEntry(stream, indexSid, bodySid, editUnit, entry, position);
    }
    int ReadIndexEntry(CStream* stream, int64_t editUnit, MxfIndexEntry& entry, int64_t& position,
                       int64_t& size) {
        return ReadIndexEntry(stream, indexSid, bodySid, editUnit, entry, position, size);
    }

protected:
    void CopyReaderState(const CMxfSinglePackageReader& other);

    MxfUMID filePackage;
    MxfRational editRate;
    int64_t duration = 0;
    uint32_t indexSid = 0;
    uint32_t bodySid = 0;
};

// Reads one partition pack at offset with the header metadata that follows
// it (after any fill). A stream that ends or holds something else there
// gives a negative result.
int MxfReadPartition(CStream* stream, int64_t offset, CMxfPartition*& partition);

} // namespace Orvelle::Kiv
