#include "Media/Mxf/CMxfIndexTableSegment.h"

#include "CArray.h"
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CValue.h"
#include "Console.h"
#include "Media/Mxf/MxfLabels.h"
#include "RObject.h"
#include "Result.h"

#include <new>
#include <vector>

namespace Orvelle::Kiv {

namespace {

int Done(int result) {
    return result < 0 ? result : RESULT_OK;
}

template <typename T> int Append(std::vector<T>& list, const T& value) {
    try {
        list.push_back(value);
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint64_t BigEndian64(const unsigned char* p) {
    return uint64_t{BigEndian32(p)} << 32 | BigEndian32(p + 4);
}

// An array's entries are read in one piece up to this size: far above what a
// local set's 16-bit length holds.
constexpr int64_t kMaximumBulkEntryBytes = int64_t{1} << 24;

} // namespace

int CMxfDeltaEntryArrayItem::AddEntry(const MxfDeltaEntry& entry) {
    return Append(entries, entry);
}

int CMxfDeltaEntryArrayItem::Read(CBinaryReader* reader, uint16_t) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t count = 0;
    uint32_t size = 0;
    int result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&size);
    for (int32_t i = 0; i < count && result >= 0; ++i) {
        MxfDeltaEntry entry;
        result = reader->ReadByte(&entry.PosTableIndex);
        if (result >= 0) result = reader->ReadByte(&entry.Slice);
        if (result >= 0) result = reader->ReadInt32(&entry.ElementDelta);
        if (result >= 0) result = Append(entries, entry);
    }
    return Done(result);
}

int CMxfDeltaEntryArrayItem::Write(CBinaryWriter* writer) {
    int result = CMxfMetadataItem::Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(entries.size()));
    if (result >= 0) result = writer->WriteInt32(6);
    for (size_t i = 0; i < entries.size() && result >= 0; ++i) {
        result = writer->WriteByte(static_cast<uint8_t>(entries[i].PosTableIndex));
        if (result >= 0) result = writer->WriteByte(entries[i].Slice);
        if (result >= 0) result = writer->WriteInt32(entries[i].ElementDelta);
    }
    return Done(result);
}

int CMxfIndexEntryArrayItem::SetSliceCount(uint8_t count) {
    if (count > MxfIndexEntry::kMaximumSlices) return RESULT_ARGUMENT_OUT_OF_RANGE;
    sliceCount = count;
    return RESULT_OK;
}

int CMxfIndexEntryArrayItem::AddEntry(const MxfIndexEntry& entry) {
    return Append(entries, entry);
}

CArray<CValue<MxfIndexEntry>>* CMxfIndexEntryArrayItem::ToArray() const {
    CArray<CValue<MxfIndexEntry>>* array =
        new CArray<CValue<MxfIndexEntry>>(static_cast<int>(entries.size()));
    for (const MxfIndexEntry& entry : entries) {
        CValue<MxfIndexEntry>* box = new CValue<MxfIndexEntry>(entry);
        array->Add(box);
        box->Release();
    }
    return array;
}

int CMxfIndexEntryArrayItem::Read(CBinaryReader* reader, uint16_t) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t count = 0;
    uint32_t size = 0;
    int result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result < 0 || count <= 0) return Done(result);
    // An entry holds at most 24 slice offsets and 4 position-table rationals.
    if (sliceCount > MxfIndexEntry::kMaximumSlices || posTableCount > MxfIndexEntry::kMaximumPosTable)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (size != static_cast<uint32_t>(GetSizeOfIndexEntry())) {
        Console::SystemLog(1, "CMxfIndexEntryArrayItem::Read: incorrect entry size: %ld\n",
                           static_cast<long>(size));
        return RESULT_ERROR;
    }
    // Entries that are all there are decoded from one read of their bytes.
    const int64_t total = int64_t{count} * size;
    const int64_t position = reader->GetPosition();
    const int64_t length = reader->GetLength();
    if (reader->GetByteOrder() == CBinary::BigEndian && position >= 0 && length - position >= total &&
        total <= kMaximumBulkEntryBytes)
        return ReadWholeEntries(reader, count, static_cast<int>(total));
    for (int32_t i = 0; i < count; ++i) {
        MxfIndexEntry entry;
        result = reader->ReadByte(&entry.TemporalOffset);
        if (result >= 0) result = reader->ReadByte(&entry.KeyFrameOffset);
        if (result >= 0) result = reader->ReadByte(&entry.Flags);
        if (result >= 0) result = reader->ReadInt64(&entry.StreamOffset);
        for (int s = 0; s < sliceCount && result >= 0; ++s)
            result = reader->ReadInt32(&entry.SliceOffset[s]);
        for (int p = 0; p < posTableCount && result >= 0; ++p)
            result = entry.PosTable[p].Read(reader);
        if (result >= 0) result = Append(entries, entry);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMxfIndexEntryArrayItem::ReadWholeEntries(CBinaryReader* reader, int32_t count, int total) {
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<size_t>(total));
        entries.reserve(entries.size() + static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    const int result = reader->ReadBytes(bytes.data(), total);
    if (result < 0) return result;
    const unsigned char* at = bytes.data();
    for (int32_t i = 0; i < count; ++i) {
        // Room reserved above: filled where it stays.
        MxfIndexEntry& entry = entries.emplace_back();
        entry.TemporalOffset = static_cast<int8_t>(at[0]);
        entry.KeyFrameOffset = static_cast<int8_t>(at[1]);
        entry.Flags = at[2];
        entry.StreamOffset = static_cast<int64_t>(BigEndian64(at + 3));
        at += 11;
        for (int s = 0; s < sliceCount; ++s, at += 4)
            entry.SliceOffset[s] = BigEndian32(at);
        for (int p = 0; p < posTableCount; ++p, at += 8) {
            entry.PosTable[p].numerator = static_cast<int32_t>(BigEndian32(at));
            entry.PosTable[p].denominator = static_cast<int32_t>(BigEndian32(at + 4));
        }
    }
    return RESULT_OK;
}

int CMxfIndexEntryArrayItem::Write(CBinaryWriter* writer) {
    int result = CMxfMetadataItem::Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(entries.size()));
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(GetSizeOfIndexEntry()));
    const int slices =
        sliceCount <= MxfIndexEntry::kMaximumSlices ? sliceCount : MxfIndexEntry::kMaximumSlices;
    const int positions =
        posTableCount <= MxfIndexEntry::kMaximumPosTable ? posTableCount : MxfIndexEntry::kMaximumPosTable;
    for (size_t i = 0; i < entries.size() && result >= 0; ++i) {
        const MxfIndexEntry& entry = entries[i];
        result = writer->WriteByte(static_cast<uint8_t>(entry.TemporalOffset));
        if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>(entry.KeyFrameOffset));
        if (result >= 0) result = writer->WriteByte(entry.Flags);
        if (result >= 0) result = writer->WriteInt64(static_cast<uint64_t>(entry.StreamOffset));
        for (int s = 0; s < slices && result >= 0; ++s)
            result = writer->WriteInt32(entry.SliceOffset[s]);
        for (int p = 0; p < positions && result >= 0; ++p)
            result = entry.PosTable[p].Write(writer);
    }
    return Done(result);
}

CMxfIndexTableSegment::CMxfIndexTableSegment() : CMxfMetadataSet(kType, MXF_INDEX_TABLE_SEGMENT) {}

int CMxfIndexTableSegment::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = SetEditRate(MxfRational(0, 0));
    if (result >= 0) result = SetStartPosition(0);
    if (result >= 0) result = SetDuration(0);
    if (result >= 0) result = SetEditUnitByteCount(0);
    if (result >= 0) result = SetIndexStream(0);
    if (result >= 0) result = SetBodyStream(0);
    if (result >= 0) result = SetSliceCount(0);
    return result;
}

CMxfMetadataItem* CMxfIndexTableSegment::CreateItem(uint16_t tag, uint16_t length) {
    switch (tag) {
    case kEditUnitByteCountTag:
    case kIndexSidTag:
    case kBodySidTag:
        return new CMxfUInt32Item(tag);
    case kSliceCountTag:
    case kPosTableCountTag:
        return new CMxfByteItem(tag);
    case kIndexEditRateTag:
        return new CMxfRationalItem(tag);
    case kIndexStartPositionTag:
    case kIndexDurationTag:
        return new CMxfInt64Item(tag);
    case kDeltaEntryArrayTag:
        return new CMxfDeltaEntryArrayItem(tag);
    case kIndexEntryArrayTag: {
        // The counts read so far shape the entries; a file that places them
        // after the array is read with none.
        unsigned char slices = 0, positions = 0;
        GetByteItemValue(kSliceCountTag, slices);
        GetByteItemValue(kPosTableCountTag, positions);
        return new CMxfIndexEntryArrayItem(tag, slices, positions);
    }
    default:
        return CMxfMetadataSet::CreateItem(tag, length);
    }
}

int CMxfIndexTableSegment::GetDeltaArray(CMxfDeltaEntryArrayItem*& array) {
    RObject<CMxfMetadataItem> item(GetItem(kDeltaEntryArrayTag));
    if (item == nullptr) {
        CMxfDeltaEntryArrayItem* created = new CMxfDeltaEntryArrayItem(kDeltaEntryArrayTag);
        const int result = AddItem(created);
        created->Release();
        if (result < 0) return result;
        array = created;
        return RESULT_OK;
    }
    if (item->GetType() != CMxfDeltaEntryArrayItem::kType) return RESULT_TYPE_MISMATCH;
    array = static_cast<CMxfDeltaEntryArrayItem*>(item.ObjectPointer());
    return RESULT_OK;
}

int CMxfIndexTableSegment::GetIndexArray(CMxfIndexEntryArrayItem*& array) {
    RObject<CMxfMetadataItem> item(GetItem(kIndexEntryArrayTag));
    if (item == nullptr) {
        CMxfIndexEntryArrayItem* created = new CMxfIndexEntryArrayItem(kIndexEntryArrayTag);
        const int result = AddItem(created);
        created->Release();
        if (result < 0) return result;
        array = created;
        return RESULT_OK;
    }
    if (item->GetType() != CMxfIndexEntryArrayItem::kType) return RESULT_TYPE_MISMATCH;
    array = static_cast<CMxfIndexEntryArrayItem*>(item.ObjectPointer());
    return RESULT_OK;
}

int CMxfIndexTableSegment::AddDeltaEntry(const MxfDeltaEntry& entry) {
    CMxfDeltaEntryArrayItem* array = nullptr;
    const int result = GetDeltaArray(array);
    return result < 0 ? result : array->AddEntry(entry);
}

int CMxfIndexTableSegment::GetDeltaEntryCount(int& count) {
    CMxfDeltaEntryArrayItem* array = nullptr;
    const int result = GetDeltaArray(array);
    if (result < 0) return result;
    count = array->GetCount();
    return RESULT_OK;
}

int CMxfIndexTableSegment::GetDeltaEntryValue(int i, MxfDeltaEntry& entry) {
    CMxfDeltaEntryArrayItem* array = nullptr;
    const int result = GetDeltaArray(array);
    if (result < 0) return result;
    if (i < 0 || i >= array->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    entry = array->Get(i);
    return RESULT_OK;
}

int CMxfIndexTableSegment::GetIndexEntryCount(int& count) {
    CMxfIndexEntryArrayItem* array = nullptr;
    const int result = GetIndexArray(array);
    if (result < 0) return result;
    count = array->GetCount();
    return RESULT_OK;
}

int CMxfIndexTableSegment::GetIndexEntryValue(int i, MxfIndexEntry& entry) {
    CMxfIndexEntryArrayItem* array = nullptr;
    const int result = GetIndexArray(array);
    if (result < 0) return result;
    if (i < 0 || i >= array->GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    entry = array->Get(i);
    return RESULT_OK;
}

int CMxfIndexTableSegment::GetIndexEntryArray(RObject<CMxfIndexEntryArrayItem>& out) {
    CMxfIndexEntryArrayItem* array = nullptr;
    const int result = GetIndexArray(array);
    if (result < 0) return result;
    out = AddReference(array);
    return RESULT_OK;
}

int CMxfIndexTableSegment::IsFieldIndexed(bool& answer) {
    int count = 0;
    int result = GetIndexEntryCount(count);
    if (result < 0) return result;
    long long duration = 0;
    result = GetDuration(duration);
    // Without a duration there is nothing to compare with: the answer stays
    // as it was and the absence (1) is reported.
    if (result != RESULT_OK) return result;
    answer = count >= 2 * duration;
    return RESULT_OK;
}

int CMxfIndexTableSegment::IsReordered(bool& answer) {
    if (reordered) {
        answer = true;
        return RESULT_OK;
    }
    CMxfIndexEntryArrayItem* array = nullptr;
    const int result = GetIndexArray(array);
    if (result < 0) return result;
    reordered = true;
    for (int i = 0; i < array->GetCount(); ++i) {
        if (array->Get(i).ReorderOffset == MxfIndexEntry::kNotReordered) {
            reordered = false;
            break;
        }
    }
    answer = reordered;
    return RESULT_OK;
}

int64_t CMxfIndexTableSegment::GetSizeOfIndexTable(uint8_t sliceCount, uint8_t posTableCount,
                                                   int deltaEntryCount, int64_t duration) {
    const int64_t entrySize = 11 + 4 * sliceCount + 8 * posTableCount;
    const int64_t perSegment = 65535 / entrySize;
    const int64_t segments = duration / perSegment + 1;
    return segments * (6 * static_cast<int64_t>(deltaEntryCount) + entrySize * perSegment + 162);
}

} // namespace Orvelle::Kiv
