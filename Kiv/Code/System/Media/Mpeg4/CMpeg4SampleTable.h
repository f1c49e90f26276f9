#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg4ChunkOffset;
class CMpeg4Media;
class CMpeg4SampleDescription;
class CMpeg4SampleDescriptions;
class CMpeg4CompositionOffset;
class CMpeg4PartialSyncSample;
class CMpeg4SampleDependencyType;
class CMpeg4SampleSize;
class CMpeg4SampleToChunk;
class CMpeg4SyncSample;
class CMpeg4TimeToSample;

// 'stbl': answers, per sample number and per time, a sample's duration,
// times, sync state, size and file offset; grows run by run while writing.
class CMpeg4SampleTable : public CMpeg4Box {
public:
    // For writing: empty stsd, stts, ctts, stss, stsz, stsc and stco.
    explicit CMpeg4SampleTable(CMpeg4Media* media);
    CMpeg4SampleTable(CMpeg4Media* media, int64_t position, uint32_t size);
    ~CMpeg4SampleTable() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int64_t GetSampleCount() const;
    int GetSampleDescriptionCount() const;
    // With a reference added, or null.
    CMpeg4SampleDescription* GetSampleDescription(int index) const;
    int AddSampleDescription(CMpeg4SampleDescription* description);
    uint32_t GetSampleDuration();
    uint32_t GetSampleDuration(int64_t n);
    int64_t GetSampleTime(int64_t n);
    int32_t GetSampleDisplayOffset(int64_t n);
    bool GetSyncSample(int64_t n);
    uint8_t GetSampleDependencyFlags(int64_t n);
    uint32_t GetSampleSize(int64_t n);
    uint32_t GetSoundSampleSize(int64_t n);
    int64_t GetSampleOffset(int64_t n);
    uint32_t GetSampleDescriptionIndex(int64_t n);
    int64_t GetNextDiscontiguousSample(int64_t n);
    // The end of the run from n that reads as one piece: samples of one
    // constant size and one duration in one chunk; n + 1 where sizes vary.
    int64_t GetSampleRunEnd(int64_t n);
    int64_t GetSampleForTime(int64_t t);
    int64_t GetSampleForDisplayTime(int64_t t);
    int64_t GetDuration() const;
    // Keeps samples 0 .. n - 1; RESULT_ARGUMENT_OUT_OF_RANGE when n is not below the count.
    int SetSampleCount(int64_t n);
    // Cuts the tables after the sample holding t.
    int SetDuration(int64_t t);
    uint32_t GetAverageBitRate(uint32_t timeScale);
    uint32_t GetMaximumBitRate(uint32_t timeScale);
    // Adds the dependency table so that later runs record their flags.
    int AddSampleDependencyTable();
    // n samples alike and contiguous in the file.
    int AddSampleReferences(uint32_t count, uint64_t offset, uint32_t size, uint32_t duration,
                            int32_t compositionOffset, uint8_t flags, uint32_t descriptionIndex);
    // Shifts the composition offsets so none is negative; answers the shift.
    int32_t AdjustCompositionOffsets();

    // Borrowed; null when the table lacks the box.
    CMpeg4SampleDescriptions* GetSampleDescriptions() const { return descriptions; }
    CMpeg4TimeToSample* GetTimeToSample() const { return timeToSample; }
    CMpeg4CompositionOffset* GetCompositionOffset() const { return compositionOffset; }
    CMpeg4SyncSample* GetSyncSampleTable() const { return syncSample; }
    CMpeg4SampleSize* GetSampleSizeTable() const { return sampleSize; }
    CMpeg4SampleToChunk* GetSampleToChunk() const { return sampleToChunk; }
    CMpeg4ChunkOffset* GetChunkOffset() const { return chunkOffset; }

private:
    void ResetOffsetCursor();

    CMpeg4Media* media;
    CMpeg4SampleDescriptions* descriptions = nullptr;
    CMpeg4TimeToSample* timeToSample = nullptr;
    CMpeg4CompositionOffset* compositionOffset = nullptr;
    CMpeg4SyncSample* syncSample = nullptr;
    CMpeg4PartialSyncSample* partialSyncSample = nullptr;
    CMpeg4SampleDependencyType* dependencies = nullptr;
    CMpeg4SampleSize* sampleSize = nullptr;
    CMpeg4SampleToChunk* sampleToChunk = nullptr;
    CMpeg4ChunkOffset* chunkOffset = nullptr;

    int64_t offsetCursorSample = -1;
    uint32_t offsetCursorChunk = 0;
    int64_t offsetCursorOffset = -1;
};

} // namespace Orvelle::Kiv
