#pragma once
// An index table segment: where each edit unit of an essence container lies,
// as a local set with a delta entry array (one entry per element of an edit
// unit) and an index entry array (one entry per edit unit).
#include "Media/Mxf/CMxfMetadataItem.h"
#include "Media/Mxf/CMxfMetadataSet.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

template <typename T> class CArray;
template <typename T> class CValue;
template <typename T> class RObject;

struct MxfDeltaEntry {
    int8_t PosTableIndex = 0;
    uint8_t Slice = 0;
    uint32_t ElementDelta = 0;
};

struct MxfIndexEntry {
    static constexpr int kMaximumSlices = 24;
    static constexpr int kMaximumPosTable = 4;
    static constexpr int8_t kNotReordered = -128;

    // Not stored in files: filled by the reader's reordering.
    int8_t ReorderOffset = kNotReordered;
    int8_t TemporalOffset = 0;
    int8_t KeyFrameOffset = 0;
    uint8_t Flags = 0;
    int64_t StreamOffset = 0;
    uint32_t SliceOffset[kMaximumSlices] = {};
    MxfRational PosTable[kMaximumPosTable];
};

class CMxfDeltaEntryArrayItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x64656169; // "deai"
    explicit CMxfDeltaEntryArrayItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}

    int GetCount() const { return static_cast<int>(entries.size()); }
    const MxfDeltaEntry& Get(int i) const { return entries[static_cast<size_t>(i)]; }
    int AddEntry(const MxfDeltaEntry& entry);

    uint16_t GetLength() override { return static_cast<uint16_t>(GetValueSize()); }
    size_t GetValueSize() override { return 8 + 6 * entries.size(); }
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

private:
    std::vector<MxfDeltaEntry> entries;
};

class CMxfIndexEntryArrayItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x69656169; // "ieai"
    explicit CMxfIndexEntryArrayItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}
    CMxfIndexEntryArrayItem(uint16_t tag, uint8_t sliceCount, uint8_t posTableCount)
        : CMxfMetadataItem(kType, tag), sliceCount(sliceCount), posTableCount(posTableCount) {}

    // Above 24 is RESULT_ARGUMENT_OUT_OF_RANGE and changes nothing.
    int SetSliceCount(uint8_t count);
    uint8_t GetSliceCount() const { return sliceCount; }
    uint8_t GetPosTableCount() const { return posTableCount; }
    int GetSizeOfIndexEntry() const { return 11 + 4 * sliceCount + 8 * posTableCount; }

    int GetCount() const { return static_cast<int>(entries.size()); }
    MxfIndexEntry& Get(int i) { return entries[static_cast<size_t>(i)]; }
    int AddEntry(const MxfIndexEntry& entry);
    // The entries as an array of boxed values (the caller's reference).
    CArray<CValue<MxfIndexEntry>>* ToArray() const;

    uint16_t GetLength() override { return static_cast<uint16_t>(GetValueSize()); }
    size_t GetValueSize() override { return 8 + static_cast<size_t>(GetSizeOfIndexEntry()) * entries.size(); }
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

private:
    // count entries of the array from the total bytes they take, all there.
    int ReadWholeEntries(CBinaryReader* reader, int32_t count, int total);

    uint8_t sliceCount = 0;
    uint8_t posTableCount = 0;
    std::vector<MxfIndexEntry> entries;
};

class CMxfIndexTableSegment : public CMxfMetadataSet {
public:
    static constexpr uint32_t kType = 0x696E6478; // "indx"

    static constexpr uint16_t kIndexEditRateTag = 0x3F0B;
    static constexpr uint16_t kIndexStartPositionTag = 0x3F0C;
    static constexpr uint16_t kIndexDurationTag = 0x3F0D;
    static constexpr uint16_t kEditUnitByteCountTag = 0x3F05;
    static constexpr uint16_t kIndexSidTag = 0x3F06;
    static constexpr uint16_t kBodySidTag = 0x3F07;
    static constexpr uint16_t kSliceCountTag = 0x3F08;
    static constexpr uint16_t kPosTableCountTag = 0x3F0E;
    static constexpr uint16_t kDeltaEntryArrayTag = 0x3F09;
    static constexpr uint16_t kIndexEntryArrayTag = 0x3F0A;

    CMxfIndexTableSegment();

    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetEditRate(MxfRational& value) { return GetRationalItemValue(kIndexEditRateTag, value); }
    int SetEditRate(MxfRational value) { return SetRationalItemValue(kIndexEditRateTag, value); }
    int GetStartPosition(long long& value) { return GetInt64ItemValue(kIndexStartPositionTag, value); }
    int SetStartPosition(long long value) { return SetInt64ItemValue(kIndexStartPositionTag, value); }
    int GetDuration(long long& value) { return GetInt64ItemValue(kIndexDurationTag, value); }
    int SetDuration(long long value) { return SetInt64ItemValue(kIndexDurationTag, value); }
    int GetEditUnitByteCount(unsigned int& value) {
        value = 0;
        return GetUInt32ItemValue(kEditUnitByteCountTag, value);
    }
    int SetEditUnitByteCount(unsigned int value) { return SetUInt32ItemValue(kEditUnitByteCountTag, value); }
    int GetIndexStream(unsigned int& value) { return GetUInt32ItemValue(kIndexSidTag, value); }
    int SetIndexStream(unsigned int value) { return SetUInt32ItemValue(kIndexSidTag, value); }
    int GetBodyStream(unsigned int& value) { return GetUInt32ItemValue(kBodySidTag, value); }
    int SetBodyStream(unsigned int value) { return SetUInt32ItemValue(kBodySidTag, value); }
    int GetSliceCount(unsigned char& value) {
        value = 0;
        return GetByteItemValue(kSliceCountTag, value);
    }
    int SetSliceCount(unsigned char value) { return SetByteItemValue(kSliceCountTag, value); }

    int AddDeltaEntry(const MxfDeltaEntry& entry);
    int GetDeltaEntryCount(int& count);
    int GetDeltaEntryValue(int i, MxfDeltaEntry& entry);
    int GetIndexEntryCount(int& count);
    int GetIndexEntryValue(int i, MxfIndexEntry& entry);
    int GetIndexEntryArray(RObject<CMxfIndexEntryArrayItem>& array);

    // True when the segment holds at least two entries per edit unit.
    int IsFieldIndexed(bool& answer);
    // True once every entry's reorder offset has been filled (and from then on).
    int IsReordered(bool& answer);

    // The writer's estimate of the bytes its segments need for duration edit units.
    static int64_t GetSizeOfIndexTable(uint8_t sliceCount, uint8_t posTableCount, int deltaEntryCount,
                                       int64_t duration);

private:
    int GetDeltaArray(CMxfDeltaEntryArrayItem*& array);
    int GetIndexArray(CMxfIndexEntryArrayItem*& array);

    bool reordered = false;
};

} // namespace Orvelle::Kiv
