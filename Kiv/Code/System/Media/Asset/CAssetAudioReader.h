#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <deque>

namespace Orvelle::Kiv {

class CAudioConverter;
class CAudioDecompressor;
class CAudioFilter;
class CAudioIndexer;
class CAudioProperties;
class CAudioSample;
class CIndexer;
template <typename T> class CValueList;

// A copy of a track's description that the decoders can read: an AAC
// configuration stored as plain decoder bytes is also given as the MPEG-4
// audio extension. Null for null.
CAudioProperties* DescribeAudioSource(const CAudioProperties* track);

// A packet's one decoded block filled out with silence to the frames the
// container gives the packet when it decodes fewer (a first packet stretched
// to where the other tracks start): the frames keep to the time line. The
// block is replaced then; otherwise it stays as it is.
int FillToPacketLength(CAudioSample*& block, int packetFrames, int bytesPerFrame);

// What every reader of one audio stream of an asset offers: its formats and
// description, seeking on its own time line, and block or frame reads.
class CAssetAudioReader : public CObject {
public:
    explicit CAssetAudioReader(uint32_t type) : CObject(type) {}

    virtual CValueList<unsigned int>* GetFormats() = 0;
    virtual int SetFormat(uint32_t code) = 0;
    virtual int Begin() = 0;
    virtual int End() = 0;
    // With a reference added.
    virtual CAudioProperties* GetProperties() = 0;
    virtual bool GetIndexerCompleted() = 0;
    virtual int64_t GetDuration() = 0;
    virtual int64_t GetTimeScale() = 0;
    virtual int64_t GetTime() = 0;
    virtual int Seek(int64_t time, int mode) = 0;
    // One block of frames.
    virtual int ReadSample(CAudioSample*& block) = 0;
    // Exactly frames frames into the caller's bytes, silence after the end.
    virtual int ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) = 0;
    // The same as a new block of the real frames only (fewer at the end).
    virtual int ReadSamples(CAudioSample*& block, int frames) = 0;

    // Bytes of frames frames of the reader's description; 0 without one.
    int CalculateAudioBufferSize(int frames);
};

// The stored packets of one audio track of an indexed file, with their bytes.
class CAssetAudioIndexer : public CAssetAudioReader {
public:
    static constexpr uint32_t TypeId = FourCharCode("Aidx");

    CAssetAudioIndexer(CIndexer* indexer, int audioIndex, uint32_t type = TypeId);
    ~CAssetAudioIndexer() override;

    CValueList<unsigned int>* GetFormats() override;
    // Always RESULT_NOT_SUPPORTED: packets come as stored.
    int SetFormat(uint32_t code) override;
    int Begin() override;
    int End() override;
    CAudioProperties* GetProperties() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    int64_t GetTimeScale() override;
    int64_t GetTime() override;
    // To the packet holding the media time; its head before the time is
    // trimmed off when it is read.
    int Seek(int64_t time, int mode) override;
    int ReadSample(CAudioSample*& block) override;
    // RESULT_ERROR: packets cannot be cut into frames here.
    int ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) override;
    int ReadSamples(CAudioSample*& block, int frames) override;

    // The next packet with its bytes; the caller holds the monitor.
    int ReadSampleAndData(CAudioSample*& block);

protected:
    CIndexer* indexer;
    CAudioIndexer* audioIndexer;
    int audioIndex;
    int64_t currentTime = 0;
    int32_t nextSample = 0;
    int32_t pendingSkip = 0;
};

// One audio track decoded and handed out as PCM in a chosen format and
// rate: output time 0 is the first real frame (priming and the declared
// decode delay lie before it), a seek lands on the exact frame, and frame
// reads are served across decoded blocks.
class CAssetAudioDecompressor : public CAssetAudioIndexer {
public:
    CAssetAudioDecompressor(CIndexer* indexer, int audioIndex);
    ~CAssetAudioDecompressor() override;

    CValueList<unsigned int>* GetFormats() override;
    // RESULT_NOT_SUPPORTED for a format that is not linear PCM.
    int SetFormat(uint32_t code) override;
    virtual int SetSampleRate(int rate);
    int Begin() override;
    int End() override;
    CAudioProperties* GetProperties() override;
    int64_t GetDuration() override;
    int64_t GetTime() override;
    int Seek(int64_t time, int flags) override;
    int ReadSample(CAudioSample*& block) override;
    int ReadSamples(unsigned char* bytes, int capacity, int frames, int* framesRead) override;
    int ReadSamples(CAudioSample*& block, int frames) override;

    // Seek flag: no pre-roll packets.
    static constexpr int SeekWithoutPreRoll = 1;

    int64_t MediaTimeFromOutputTime(int64_t t) const;
    int64_t OutputTimeFromMediaTime(int64_t m) const;

private:
    int ConfigurePcm();
    int RebuildDecompressor();
    int RebuildConverters();
    int BuildLabels();
    void DropBlocks();
    // The next block in the output format; RESULT_BEYOND_END_OF_SAMPLES at the end.
    int PerformReadSample(CAudioSample*& block);
    // Decodes packets until converted blocks are ready or reading fails.
    int Produce();
    // Cuts the trimmed head and tail off a decoded block.
    int TrimSample(CAudioSample*& block, const CAudioProperties* description);
    // Runs a block (none: the end) through the converters into the ready blocks.
    int Convert(CAudioSample* block);

    CAudioDecompressor* decompressor = nullptr;
    CAudioConverter* preConverter = nullptr;
    CAudioConverter* rateConverter = nullptr;
    CAudioConverter* finalConverter = nullptr;
    uint32_t requestedFormat = 0;
    CAudioProperties* sourceDescription = nullptr;
    CAudioProperties* outputDescription = nullptr;
    CAudioProperties* decodedDescription = nullptr;
    CAudioSample* pendingBlock = nullptr;
    int32_t framesConsumed = 0;
    int32_t decodeDelay = 0;
    std::deque<CAudioSample*> ready;
    bool flushed = false;
    bool sought = false;
    uint32_t readMode = 0;
};

} // namespace Orvelle::Kiv
