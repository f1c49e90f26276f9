#pragma once
// A partition pack and, in memory, the partition it opens: its header
// metadata, its index table segments and the link to the next partition.
#include "Media/Mxf/CMxfObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMxfEssenceContainer;
class CMxfObjectList;
template <typename T> class CValueList;

class CMxfPartition : public CMxfGroup {
public:
    static constexpr uint32_t kType = 0x70617274; // "part"
    static constexpr uint32_t kMaximumKeyAlignmentGrid = 1u << 20;

    // Log names by key byte 14 (kind) and byte 15 (status), entries 0 to 4.
    static const char* const PartitionKind[5];
    static const char* const PartitionStatus[5];

    explicit CMxfPartition(const MxfUL& key);
    ~CMxfPartition() override;

    // Key byte 14: 2 header, 3 body, 4 footer.
    int GetKind() const { return key.GetByte(14); }

    CMxfPartition* GetNextPartition() const;
    void SetNextPartition(CMxfPartition* partition);

    uint16_t GetMajorVersion() const { return majorVersion; }
    void SetMajorVersion(uint16_t value) { majorVersion = value; }
    uint16_t GetMinorVersion() const { return minorVersion; }
    void SetMinorVersion(uint16_t value) { minorVersion = value; }
    uint32_t GetKeyAlignmentGrid() const { return keyAlignmentGrid; }
    // A grid above 1 MiB is ignored.
    void SetKeyAlignmentGrid(uint32_t value) {
        if (value <= kMaximumKeyAlignmentGrid) keyAlignmentGrid = value;
    }
    int64_t GetThisPartition() const { return thisPartition; }
    void SetThisPartition(int64_t value) { thisPartition = value; }
    int64_t GetPreviousPartition() const { return previousPartition; }
    // The given partition's offset, 0 for none.
    void SetPreviousPartition(CMxfPartition* partition) {
        previousPartition = partition != nullptr ? partition->GetThisPartition() : 0;
    }
    int64_t GetFooterPartition() const { return footerPartition; }
    void SetFooterPartition(CMxfPartition* partition) {
        footerPartition = partition != nullptr ? partition->GetThisPartition() : 0;
    }
    int64_t GetHeaderByteCount() const { return headerByteCount; }
    void SetHeaderByteCount(int64_t value) { headerByteCount = value; }
    int64_t GetIndexByteCount() const { return indexByteCount; }
    void SetIndexByteCount(int64_t value) { indexByteCount = value; }
    uint32_t GetIndexStream() const { return indexSid; }
    void SetIndexStream(uint32_t value) { indexSid = value; }
    int64_t GetBodyOffset() const { return bodyOffset; }
    void SetBodyOffset(int64_t value) { bodyOffset = value; }
    uint32_t GetBodyStream() const { return bodySid; }
    void SetBodyStream(uint32_t value) { bodySid = value; }
    const MxfUL& GetOperationalPattern() const { return operationalPattern; }
    void SetOperationalPattern(const MxfUL& value) { operationalPattern = value; }

    // The lists answer a reference for the caller.
    CValueList<MxfUL>* GetEssenceContainers() const;
    // Empties the partition's labels and copies the given ones in order.
    int SetEssenceContainers(CValueList<MxfUL>* labels);
    CMxfObjectList* GetHeaderMetadata() const;
    // The first header metadata object of the type, or null.
    CMxfObject* GetHeaderObject(uint32_t type) const;
    CMxfObjectList* GetIndexTable() const;
    // The container essence of this partition is written into or read from
    // (reference added; null without one). The setter holds the given one.
    CMxfEssenceContainer* GetEssenceContainer() const;
    void SetEssenceContainer(CMxfEssenceContainer* container);

    int64_t GetLength() override;
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;

private:
    CMxfPartition* next = nullptr;
    uint16_t majorVersion = 1;
    uint16_t minorVersion = 2;
    uint32_t keyAlignmentGrid = 512;
    int64_t thisPartition = 0;
    int64_t previousPartition = 0;
    int64_t footerPartition = 0;
    int64_t headerByteCount = 0;
    int64_t indexByteCount = 0;
    uint32_t indexSid = 0;
    int64_t bodyOffset = 0;
    uint32_t bodySid = 0;
    MxfUL operationalPattern;
    CValueList<MxfUL>* essenceContainers;
    CMxfObjectList* headerMetadata;
    CMxfObjectList* indexTable;
    CMxfEssenceContainer* essenceContainer = nullptr;
};

} // namespace Orvelle::Kiv
