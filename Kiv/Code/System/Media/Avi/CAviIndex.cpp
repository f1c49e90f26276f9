#include "Media/Avi/CAviIndex.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/ByteReads.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

int SeekTo(CBinaryReader* reader, long long position) {
    const int result = reader->Seek(position, CStream::Begin);
    return result < 0 ? result : 0;
}

uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

// --- idx1 entry ---

CAviIndexEntry::CAviIndexEntry(CAviIndex* index) : CObject(FourCharCode("idxe")), index(index) {}

CAviIndexEntry::~CAviIndexEntry() = default;

int CAviIndexEntry::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadFour(&chunkId);
    if (result >= 0) result = reader->ReadInt32(&flags);
    if (result >= 0) result = reader->ReadInt32(&offset);
    if (result >= 0) result = reader->ReadInt32(&size);
    return result < 0 ? result : 0;
}

AviIndexRecord CAviIndexEntry::Decode(const unsigned char* bytes) {
    AviIndexRecord record;
    record.chunkId = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                     static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    record.flags = LittleEndian32(bytes + 4);
    record.offset = LittleEndian32(bytes + 8);
    record.size = LittleEndian32(bytes + 12);
    return record;
}

void CAviIndexEntry::Set(const unsigned char* bytes) {
    Set(Decode(bytes));
}

void CAviIndexEntry::Set(const AviIndexRecord& record) {
    chunkId = record.chunkId;
    flags = record.flags;
    offset = record.offset;
    size = record.size;
}

long long CAviIndexEntry::GetPosition() const {
    return (index != nullptr ? index->GetOffset() : 0) + static_cast<long long>(offset) +
           CAviChunk::HeaderSize;
}

int CAviIndexEntry::GetStreamNumber(unsigned chunkId) {
    const int first = static_cast<int>(chunkId >> 24);
    const int second = static_cast<int>((chunkId >> 16) & 0xFF);
    return first * 10 + second - 528;
}

// --- idx1 ---

CAviIndex::CAviIndex(long long position, unsigned size) : CAviChunk(position, FourCharCode("idx1"), size) {}

CAviIndex::~CAviIndex() = default;

int CAviIndex::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // Entries follow each other up to the chunk's end (the last one may run
    // past an end that is not a multiple of 16). They are read in one block
    // and decoded from memory: an index holds an entry for every chunk of
    // the file.
    const long long end = GetNextPosition();
    const long long start = reader->GetPosition();
    const long long count = start < end ? (end - start + EntrySize - 1) / EntrySize : 0;
    long long wanted = count * EntrySize;
    const long long remaining = ByteReads::Remaining(reader);
    const bool cut = remaining >= 0 && remaining < wanted;
    if (cut) wanted = remaining - remaining % EntrySize;
    if (wanted > INT32_MAX) return RESULT_FORMAT_ERROR;
    CByteArray* raw = nullptr;
    int result = ByteReads::ReadNewArray(reader, static_cast<int>(wanted), raw);
    if (result < 0) return result;
    RObject<CByteArray> block(raw);
    const unsigned char* bytes = block->GetData();
    records.reserve(records.size() + static_cast<size_t>(wanted / EntrySize));
    for (long long at = 0; at < wanted; at += EntrySize)
        records.push_back(CAviIndexEntry::Decode(bytes + at));
    if (cut) return RESULT_END_OF_STREAM;
    return SeekTo(reader, end);
}

int CAviIndex::SetOffset(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    offset = value;
    return 0;
}

void CAviIndex::AddEntry(const unsigned char* bytes) {
    records.push_back(CAviIndexEntry::Decode(bytes));
}

CList<CAviIndexEntry>* CAviIndex::GetIndexEntries() const {
    auto* list = new CList<CAviIndexEntry>();
    for (const AviIndexRecord& record : records) {
        RObject<CAviIndexEntry> entry(new CAviIndexEntry(const_cast<CAviIndex*>(this)));
        entry->Set(record);
        list->Add(entry);
    }
    return list;
}

int CAviIndex::GetIndexEntries(int stream, CList<CAviIndexEntry>* list) const {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    for (const AviIndexRecord& record : records) {
        if (CAviIndexEntry::GetStreamNumber(record.chunkId) != stream) continue;
        RObject<CAviIndexEntry> entry(new CAviIndexEntry(const_cast<CAviIndex*>(this)));
        entry->Set(record);
        if (list->Add(entry) < 0) return RESULT_ERROR;
    }
    return 0;
}

void CAviIndex::GetSampleEntries(int stream, std::vector<AviSampleEntry>& list) const {
    for (const AviIndexRecord& record : records) {
        if (CAviIndexEntry::GetStreamNumber(record.chunkId) != stream) continue;
        AviSampleEntry entry;
        // As CAviIndexEntry::GetPosition places it.
        entry.position = offset + static_cast<long long>(record.offset) + CAviChunk::HeaderSize;
        entry.size = record.size;
        entry.keyFrame = (record.flags & CAviIndexEntry::KeyFrameFlag) != 0;
        list.push_back(entry);
    }
}

// --- standard index ---

CAviStandardIndex::CAviStandardIndex(long long position, unsigned size, unsigned duration)
    : CAviChunk(position, FourCharCode("ix00"), size, TypeId), duration(duration) {}

CAviStandardIndex::~CAviStandardIndex() {
    ReleaseReference(entries);
}

int CAviStandardIndex::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t reserved = 0;
    int result = reader->ReadInt16(&wLongsPerEntry);
    if (result >= 0) result = reader->ReadByte(&bIndexSubType);
    if (result >= 0) result = reader->ReadByte(&bIndexType);
    if (result >= 0) result = reader->ReadInt32(&nEntriesInUse);
    if (result >= 0) result = reader->ReadFour(&dwChunkId);
    if (result >= 0) result = reader->ReadInt64(&qwBaseOffset);
    if (result >= 0) result = reader->ReadInt32(&reserved);
    if (result < 0) return result;
    // The entries must lie inside the chunk: a count that claims more would
    // have us allocate what the file does not hold.
    const long long bytes = static_cast<long long>(wLongsPerEntry) * nEntriesInUse * 4;
    const long long room = static_cast<long long>(size) - HeaderDataSize;
    if (bytes > room || bytes > INT32_MAX) {
        Console::SystemLog(
            1, "CAviStandardIndex::Read: %u entries of %u values do not fit in %u bytes at %lld\n",
            nEntriesInUse, wLongsPerEntry, size, position);
        nEntriesInUse = 0;
        return RESULT_FORMAT_ERROR;
    }
    CByteArray* read = nullptr;
    if ((result = ByteReads::ReadNewArray(reader, static_cast<int>(bytes), read)) < 0) {
        nEntriesInUse = 0;
        return result;
    }
    ReleaseReference(entries);
    entries = read;
    return SeekTo(reader, GetNextPosition());
}

int CAviStandardIndex::SetSampleOffset(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    sampleOffset = value;
    return 0;
}

int CAviStandardIndex::GetIndexEntry(long long sample, long long& where, unsigned& length,
                                     bool& keyFrame) const {
    if (sample < sampleOffset || sample >= sampleOffset + nEntriesInUse) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const long long at = (sample - sampleOffset) * wLongsPerEntry * 4;
    // An entry has at least an offset and a size.
    if (entries == nullptr || wLongsPerEntry < 2 || at + 8 > entries->GetLength()) return RESULT_FORMAT_ERROR;
    const unsigned char* bytes = entries->GetData() + at;
    const uint32_t offset = LittleEndian32(bytes);
    const uint32_t sizeAndFlag = LittleEndian32(bytes + 4);
    const uint64_t base = qwBaseOffset + offset;
    if (base > static_cast<uint64_t>(INT64_MAX)) return RESULT_FORMAT_ERROR;
    where = static_cast<long long>(base);
    keyFrame = (sizeAndFlag & 0x80000000u) == 0;
    length = sizeAndFlag & 0x7FFFFFFFu;
    return 0;
}

// --- super index ---

CAviStreamIndex::CAviStreamIndex(long long position, unsigned size)
    : CAviChunk(position, FourCharCode("indx"), size), standardIndexes(new CList<CAviStandardIndex>()) {}

CAviStreamIndex::~CAviStreamIndex() {
    standardIndexes->Release();
}

CList<CAviStandardIndex>* CAviStreamIndex::GetStandardIndexes() const {
    return AddReference(standardIndexes);
}

int CAviStreamIndex::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&wLongsPerEntry);
    if (result >= 0) result = reader->ReadByte(&bIndexSubType);
    if (result >= 0) result = reader->ReadByte(&bIndexType);
    if (result >= 0) result = reader->ReadInt32(&nEntriesInUse);
    if (result >= 0) result = reader->ReadFour(&dwChunkId);
    for (uint32_t& reserved : dwReserved) {
        if (result >= 0) result = reader->ReadInt32(&reserved);
    }
    if (result < 0) return result;
    if (static_cast<long long>(nEntriesInUse) * EntrySize > static_cast<long long>(size) - HeaderDataSize) {
        Console::SystemLog(1, "CAviStreamIndex::Read: %u entries do not fit in %u bytes at %lld\n",
                           nEntriesInUse, size, position);
        return RESULT_FORMAT_ERROR;
    }
    for (uint32_t i = 0; i < nEntriesInUse; i++) {
        uint64_t offset = 0;
        uint32_t chunkSize = 0;
        uint32_t chunkDuration = 0;
        if ((result = reader->ReadInt64(&offset)) < 0) return result;
        if ((result = reader->ReadInt32(&chunkSize)) < 0) return result;
        if ((result = reader->ReadInt32(&chunkDuration)) < 0) return result;
        if (offset > static_cast<uint64_t>(INT64_MAX)) return RESULT_FORMAT_ERROR;
        RObject<CAviStandardIndex> index(
            new CAviStandardIndex(static_cast<long long>(offset), chunkSize, chunkDuration));
        if (standardIndexes->Add(index) < 0) return RESULT_ERROR;
    }
    // Entries naming the same chunk again and again would multiply what is
    // held far beyond the file; real files name each chunk once.
    const long long fileLength = reader->GetLength();
    long long held = 0;
    long long total = 0;
    lookup.clear();
    standardIndexes->ResetCursor();
    while (standardIndexes->MoveCursor()) {
        RObject<CAviStandardIndex> index;
        if ((result = standardIndexes->GetCursor()->GetCurrent(index)) < 0) return result;
        if ((result = SeekTo(reader, index->GetPosition() + CAviChunk::HeaderSize)) < 0) return result;
        if ((result = index->Read(reader)) < 0) return result;
        held += static_cast<long long>(index->GetDataSize());
        if (fileLength >= 0 && held > fileLength) {
            Console::SystemLog(1, "CAviStreamIndex::Read: standard indexes larger than the file at %lld\n",
                               position);
            return RESULT_FORMAT_ERROR;
        }
        if ((result = index->SetSampleOffset(total)) < 0) return result;
        total += index->GetSampleCount();
        lookup.push_back(index.ObjectPointer());
    }
    sampleCount = total;
    return SeekTo(reader, GetNextPosition());
}

int CAviStreamIndex::GetIndexEntry(long long sample, long long& where, unsigned& length,
                                   bool& keyFrame) const {
    // The first index whose range holds the sample: ranges follow each other,
    // so the last one starting at or before it, passing over empty ones.
    auto after = std::upper_bound(
        lookup.begin(), lookup.end(), sample,
        [](long long n, const CAviStandardIndex* index) { return n < index->GetSampleOffset(); });
    while (after != lookup.begin()) {
        const CAviStandardIndex* index = *--after;
        if (index->GetSampleCount() == 0) continue;
        if (sample < index->GetSampleOffset() + index->GetSampleCount())
            return index->GetIndexEntry(sample, where, length, keyFrame);
        break;
    }
    return RESULT_ARGUMENT_OUT_OF_RANGE;
}

} // namespace Orvelle::Kiv
