#pragma once

#include "Media/Avi/CAviChunk.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CAviIndex;

// An 'idx1' entry's fields as plain values: an index holds one for every
// chunk of the file, so they are kept without an object each.
struct AviIndexRecord {
    uint32_t chunkId = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Where one sample of a stream lies, as its 'idx1' entry places it.
struct AviSampleEntry {
    long long position = 0; // of the chunk's data
    uint32_t size = 0;
    bool keyFrame = false;
};

// One 16-byte entry of a legacy 'idx1' index.
class CAviIndexEntry : public CObject {
public:
    static constexpr uint32_t KeyFrameFlag = 0x10;

    explicit CAviIndexEntry(CAviIndex* index);
    ~CAviIndexEntry() override;

    int Read(CBinaryReader* reader);
    // From the 16 bytes of an entry as the file holds them.
    void Set(const unsigned char* bytes);
    void Set(const AviIndexRecord& record);
    // The same 16 bytes decoded.
    static AviIndexRecord Decode(const unsigned char* bytes);

    unsigned GetChunkType() const { return chunkId; }
    unsigned GetFlags() const { return flags; }
    unsigned GetOffset() const { return offset; }
    unsigned GetSize() const { return size; }
    bool IsKeyFrame() const { return (flags & KeyFrameFlag) != 0; }
    // The file position of the chunk's data.
    long long GetPosition() const;
    // The stream an id such as '01wb' names: its two leading decimal digits.
    static int GetStreamNumber(unsigned chunkId);

private:
    CAviIndex* index; // the index that holds this entry; not counted
    uint32_t chunkId = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// The legacy index 'idx1'. Its entries' offsets are file positions (offset 0)
// or count from the 'movi' list type (offset = that position), whichever the
// file reader finds.
class CAviIndex : public CAviChunk {
public:
    static constexpr int EntrySize = 16;

    CAviIndex(long long position, unsigned size);
    ~CAviIndex() override;

    int Read(CBinaryReader* reader) override;

    long long GetOffset() const { return offset; }
    int SetOffset(long long value);
    // A new list of the entries as objects, with a reference added.
    CList<CAviIndexEntry>* GetIndexEntries() const;
    // Appends, each with a reference, the entries of one stream in index order.
    int GetIndexEntries(int stream, CList<CAviIndexEntry>* list) const;
    // Appends where the samples of one stream lie, in index order.
    void GetSampleEntries(int stream, std::vector<AviSampleEntry>& list) const;
    // The entries as read or added, in index order.
    const std::vector<AviIndexRecord>& GetRecords() const { return records; }
    // Appends an entry from the 16 bytes the file would hold.
    void AddEntry(const unsigned char* bytes);

private:
    long long offset = 0;
    std::vector<AviIndexRecord> records;
};

// An OpenDML standard index chunk 'ix##': the entries of one run of a
// stream's samples, kept as the chunk's raw bytes and decoded per lookup.
class CAviStandardIndex : public CAviChunk {
public:
    static constexpr uint32_t TypeId = 0x6978FFFF; // 'ix' and any stream number
    static constexpr int HeaderDataSize = 24;

    CAviStandardIndex(long long position, unsigned size, unsigned duration);
    ~CAviStandardIndex() override;

    int Read(CBinaryReader* reader) override;

    long long GetSampleOffset() const { return sampleOffset; }
    int SetSampleOffset(long long value);
    long long GetSampleCount() const { return nEntriesInUse; }
    unsigned GetDuration() const { return duration; }
    unsigned GetChunkType() const { return dwChunkId; }
    // Data position, size and key-frame flag of a sample of the stream.
    int GetIndexEntry(long long sample, long long& position, unsigned& length, bool& keyFrame) const;

private:
    uint32_t duration;
    long long sampleOffset = 0;
    uint16_t wLongsPerEntry = 0;
    uint8_t bIndexSubType = 0;
    uint8_t bIndexType = 0;
    uint32_t nEntriesInUse = 0;
    uint32_t dwChunkId = 0;
    uint64_t qwBaseOffset = 0;
    CByteArray* entries = nullptr;
};

// The OpenDML super index 'indx' of a stream: where its standard indexes
// lie; reading it reads them all.
class CAviStreamIndex : public CAviChunk {
public:
    static constexpr int HeaderDataSize = 24;
    static constexpr int EntrySize = 16;

    CAviStreamIndex(long long position, unsigned size);
    ~CAviStreamIndex() override;

    int Read(CBinaryReader* reader) override;

    long long GetSampleCount() const { return sampleCount; }
    int GetIndexEntry(long long sample, long long& position, unsigned& length, bool& keyFrame) const;
    // With a reference added.
    CList<CAviStandardIndex>* GetStandardIndexes() const;

private:
    long long sampleCount = 0;
    uint16_t wLongsPerEntry = 0;
    uint8_t bIndexSubType = 0;
    uint8_t bIndexType = 0;
    uint32_t nEntriesInUse = 0;
    uint32_t dwChunkId = 0;
    uint32_t dwReserved[3] = {};
    CList<CAviStandardIndex>* standardIndexes;
    // The same indexes in order of their first sample, for lookups; held by the list.
    std::vector<CAviStandardIndex*> lookup;
};

} // namespace Orvelle::Kiv
