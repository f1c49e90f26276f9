#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

// The run-length tables of a sample table. Sample numbers are 0-based in
// every operation; lookups past a table answer values, never errors; each
// table keeps a cursor so that lookups in sample order cost constant time.

// 'stts': runs of samples of one duration.
class CMpeg4TimeToSample : public CMpeg4FullBox {
public:
    struct Entry {
        uint32_t count;
        uint32_t delta;
    };

    CMpeg4TimeToSample();
    CMpeg4TimeToSample(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The typical duration: a weighted majority, else the rounded mean.
    uint32_t GetSampleDuration();
    // 0 for n < 0 or past the table.
    uint32_t GetSampleDuration(int64_t n);
    // -1 for n < 0 or past the table.
    int64_t GetSampleTime(int64_t n);
    // The first sample after n whose duration entry differs from n's; 0 for
    // n < 0 or past the table.
    int64_t GetDurationRunEnd(int64_t n);
    // 0 for t < 0 or no entries; the sample count past the end.
    int64_t GetSampleForTime(int64_t t);
    int64_t GetSampleCount() const;
    int64_t GetDuration() const;
    int AddSamples(uint32_t count, uint32_t delta);
    // Keeps samples 0 .. n - 1; 1 and no change when n is at or past the end.
    int RemoveSamples(int64_t n);
    // Makes the table one sample of the given duration.
    void SetSingleSample(uint32_t delta);
    int GetEntryCount() const { return static_cast<int>(entries.size()); }
    const Entry& GetEntry(int index) const { return entries[static_cast<size_t>(index)]; }

private:
    // Moves the cursor to the entry holding n; false past the table.
    bool Locate(int64_t n);
    void ResetCursor();

    std::vector<Entry> entries;
    int64_t cursorSample = -1;
    size_t cursorIndex = 0;
    int64_t cursorSamplesBefore = 0;
    int64_t cursorTicksBefore = 0;
};

// 'ctts': runs of samples of one composition offset.
class CMpeg4CompositionOffset : public CMpeg4FullBox {
public:
    struct Entry {
        uint32_t count;
        int32_t offset;
    };

    CMpeg4CompositionOffset();
    CMpeg4CompositionOffset(int64_t position, uint32_t size);

    // Nothing is counted or written with fewer than 2 entries.
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    bool IsWritten() const { return entries.size() >= 2; }

    // 0 for n < 0 or past the table.
    int32_t GetDisplayOffset(int64_t n);
    int AddSamples(uint32_t count, int32_t offset);
    // RESULT_ARGUMENT_OUT_OF_RANGE and no change at or past the end.
    int RemoveSamples(int64_t n);
    // Shifts the offsets so the smallest negative one becomes 0; answers the shift.
    int32_t Adjust();
    int GetEntryCount() const { return static_cast<int>(entries.size()); }

private:
    void ResetCursor();

    std::vector<Entry> entries;
    int64_t cursorSample = -1;
    size_t cursorIndex = 0;
    int64_t cursorSamplesBefore = 0;
};

// 'stss': the 1-based numbers of the sync samples. While writing, the table
// exists only once a non-sync sample has arrived.
class CMpeg4SyncSample : public CMpeg4FullBox {
public:
    CMpeg4SyncSample();
    CMpeg4SyncSample(int64_t position, uint32_t size, uint32_t type = FourCharCode("stss"));

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    bool Exists() const { return exists; }
    // False without a table.
    bool GetSyncSample(int64_t n);
    int AddSamples(uint32_t count, bool sync);
    // Drops the numbers above n.
    int RemoveSamples(int64_t n);
    int GetEntryCount() const { return static_cast<int>(numbers.size()); }

private:
    std::vector<uint32_t> numbers;
    bool exists = false;
    uint64_t samplesSoFar = 0;
    int64_t cursorSample = -1;
    size_t cursorIndex = 0;
};

// 'stps': partial sync samples; read and consulted, never written.
class CMpeg4PartialSyncSample : public CMpeg4SyncSample {
public:
    CMpeg4PartialSyncSample(int64_t position, uint32_t size);
};

// 'sdtp': one dependency flag byte per sample.
class CMpeg4SampleDependencyType : public CMpeg4FullBox {
public:
    CMpeg4SampleDependencyType();
    CMpeg4SampleDependencyType(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    bool HasBytes() const { return hasBytes; }
    // 0x20 outside the table.
    uint8_t GetFlags(int64_t n) const;
    int AddSamples(uint32_t count, uint8_t flags);
    void RemoveSamples(int64_t n);

private:
    std::vector<uint8_t> bytes;
    bool hasBytes = false;
    uint8_t commonValue = 0;
    uint64_t sampleCount = 0;
};

// 'stsz': one size for every sample, or a size per sample.
class CMpeg4SampleSize : public CMpeg4FullBox {
public:
    CMpeg4SampleSize();
    CMpeg4SampleSize(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetSampleCount() const { return sampleCount; }
    void SetSampleCount(uint32_t count);
    uint32_t GetConstantSize() const { return constantSize; }
    // 0 outside the table.
    uint32_t GetSampleSize(int64_t n) const;
    // The bytes of every sample.
    uint64_t GetSampleSize() const;
    int AddSamples(uint32_t count, uint32_t size);

private:
    uint32_t constantSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint32_t> sizes;
};

// 'stsc': runs of chunks with the same samples per chunk and description.
class CMpeg4SampleToChunk : public CMpeg4FullBox {
public:
    struct Entry {
        uint32_t firstChunk;
        uint32_t samplesPerChunk;
        uint32_t descriptionIndex;
    };

    CMpeg4SampleToChunk();
    CMpeg4SampleToChunk(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The 1-based chunk holding n and the chunk's first sample; 0 when unknown.
    uint32_t GetChunkIndex(int64_t n, int64_t* firstSample);
    uint32_t GetSampleDescriptionIndex(int64_t n);
    int64_t GetNextDiscontiguousSample(int64_t n);
    int AddSamples(uint32_t count, uint32_t chunk, uint32_t descriptionIndex);
    int RemoveSamples(int64_t n);
    int GetEntryCount() const { return static_cast<int>(entries.size()); }
    const Entry& GetEntry(int index) const { return entries[static_cast<size_t>(index)]; }

private:
    // The entry holding n (the last one for later samples); false when none.
    bool Locate(int64_t n);
    void ResetCursor();

    std::vector<Entry> entries;
    int64_t cursorSample = -1;
    int64_t cursorSamplesBefore = 0;
    size_t cursorIndex = 0;
};

// 'stco' or 'co64': where each chunk starts.
class CMpeg4ChunkOffset : public CMpeg4FullBox {
public:
    CMpeg4ChunkOffset();
    CMpeg4ChunkOffset(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetChunkCount() const { return static_cast<uint32_t>(offsets.size()); }
    // The 1-based chunk's offset; 0 outside the table.
    uint64_t GetChunkOffset(uint32_t chunk) const;
    void SetChunkCount(uint32_t count);
    bool Is64Bit() const { return GetBoxType() == FourCharCode("co64"); }
    // Joins the last chunk when contiguous with it, else starts a chunk.
    int AddSamples(uint32_t count, uint64_t offset, uint32_t size, uint32_t* chunk);

private:
    std::vector<uint64_t> offsets;
    uint64_t lastChunkBytes = 0;
};

} // namespace Orvelle::Kiv
