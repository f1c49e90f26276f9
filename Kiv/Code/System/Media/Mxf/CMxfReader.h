#pragma once
// Reader cores of MXF files: the header partition, the random index pack and
// the footer partition, from which a pattern reader's GetMaterialPackage
// takes the header metadata it walks.
#include "CObject.h"
#include "Media/CTimeCode.h"
#include "Media/Mxf/MxfTypes.h"
#include "RObject.h"

namespace Orvelle::Kiv {

class CMxfMaterialPackage;
class CMxfObjectList;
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

    CMxfPartition* GetHeaderPartition() const; // reference added
    CMxfPartition* GetFooterPartition() const; // reference added, null when none was read
    const CTimeCode& GetStartingTimeCode() const { return startingTimeCode; }
    const MxfUMID& GetMaterialPackageUmid() const { return materialPackage; }
    CValueList<MxfUL>* GetEssenceContainers() const;      // reference added
    CValueList<MxfUL>* GetDescriptiveMetadataSchemes() const; // reference added
    uint16_t GetRunIn() const { return runIn; }
    void SetRunIn(uint16_t bytes) { runIn = bytes; }

    // The header metadata the walks use: the footer's when it holds any, else
    // the header's; null when neither does (reference added).
    CMxfObjectList* GetHeaderMetadata() const;

protected:
    // The starting time code from a time code component on a track of the rate.
    int SetStartingTimeCode(const MxfRational& rate, CMxfTimeCodeComponent* component);
    // Every time code track of the package in turn sets the starting time
    // code; tracks with a part missing are logged under method and skipped.
    int ReadTimeCodeTracks(CMxfObjectList* metadata, CMxfMaterialPackage* package, const char* method);
    // Takes the other reader's partitions, lists, ids and time code.
    void CopyReaderState(const CMxfReader& other);

    RObject<CMxfPartition> headerPartition;
    RObject<CMxfPartition> footerPartition;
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
