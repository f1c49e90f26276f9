#pragma once

#include "Media/Asset/CAssetVideoReader.h"

#include <cstdint>
#include <deque>
#include <string>

namespace Orvelle::Kiv {

class CIndexer;
class CMetadata;
class CMetadataDeformatter;
class CTimeCode;
class CVideoProperties;
class CVideoDecompressor;
class CVideoFormatConverter;
class CVideoIndexer;

// The stored pictures of one video track of an indexed file, with their
// bytes, in decode order from the key picture before the asked time.
class CAssetVideoIndexer : public CAssetVideoReader {
public:
    // Hint of a picture decoded only to reach a later one.
    static constexpr int DecodeOnlyHint = INT32_MIN;

    CAssetVideoIndexer(CIndexer* indexer, int videoIndex);
    ~CAssetVideoIndexer() override;

    CValueList<unsigned int>* GetFormats() override;
    // RESULT_NOT_SUPPORTED for any format but the track's.
    int SetFormat(uint32_t code) override;
    int SetGraphicsContext(CGraphicsContext* context) override;
    int SetMetadataEnabled(bool enabled) override;
    bool GetMetadataEnabled();
    // Waits for the first presented picture to be indexed.
    int Begin() override;
    int End() override;
    CVideoProperties* GetProperties() override;
    bool GetIndexerCompleted() override;
    int64_t GetDuration() override;
    int SetPlayHeadDirection(int direction) override;
    int GetPlayHeadDirection() override;
    int64_t GetTimeScale() override;
    int64_t GetTime() override;
    int Seek(int64_t time, int mode) override;
    int ReadSample(CVideoSample*& sample) override;

    virtual int ReadSampleAndData(CVideoSample*& sample);
    // The sample's stored metadata, with the time code of its container's
    // carriage added as a plain 'ltc ' or 'vtc1' element.
    int ReadMetadata(CVideoSample* sample);
    int GetSampleByTime(int64_t time, CVideoSample*& sample);
    double GetIndexedBitrate();
    int GetIndexedSampleCount();
    // The time code of the track's first stored picture.
    int GetFirstSampleTimeCode(CTimeCode& timeCode);
    // The time code a picture's metadata carries: 'ltc ', 'vtc1' or 'vtc2',
    // else the one inside a QuickTime time-code element; RESULT_NOT_SUPPORTED
    // without any.
    static int GetTimeCode(CTimeCode& timeCode, const CVideoProperties* properties, CMetadata* metadata);
    // Entries from start, in steps of step, before a key picture is met (or
    // the first or last entry is reached).
    int CountFramesToIFrame(int start, int step, int& count);

    // False without a sample.
    static bool SampleContainsTime(const CVideoSample* sample, int64_t time);

protected:
    // Looks the start time up once; RESULT_BEYOND_INDEXER_PROGRESS until the
    // first presented picture is indexed.
    int GetStartTime();
    int GetEntry(int n, CVideoSample*& sample);

    CIndexer* indexer;
    CVideoIndexer* videoIndexer;
    int videoIndex;
    // The time-code actions run on each sample's metadata.
    CMetadataDeformatter* deformatter;
    int32_t playHeadDirection = 0;
    bool metadataEnabled = false;
    int64_t startTime = -1;
    int64_t currentTime = 0;
    int32_t nextSample = -1;
    int64_t seekTarget = 0;
};

// One video track decoded and handed out as pictures in a chosen pixel
// format at asked presentation times. A seek a little ahead continues
// decoding, a seek inside the last picture hands it out again, a far seek
// restarts at the key picture before the target. Reverse play decodes each
// group once and serves it from a small cache.
class CAssetVideoDecompressor : public CAssetVideoIndexer {
public:
    // Pictures kept for reverse play.
    static constexpr int ReverseCacheSize = 16;
    // How far ahead a seek lets decoding simply continue.
    static constexpr int ContinueWindow = 15;

    CAssetVideoDecompressor(CIndexer* indexer, int videoIndex);
    ~CAssetVideoDecompressor() override;

    CValueList<unsigned int>* GetFormats() override;
    int SetGraphicsContext(CGraphicsContext* context) override;
    int SetFormat(uint32_t code) override;
    int Begin() override;
    int End() override;
    CVideoProperties* GetProperties() override;
    int SetPlayHeadDirection(int direction) override;
    int64_t GetTime() override;
    // Mode 0 exact; odd: the nearer key picture; other: the key picture before.
    int Seek(int64_t time, int mode) override;
    int ReadSample(CVideoSample*& picture) override;

    // How often decoding was flushed and restarted (reads of the state only).
    int GetFlushCount() const { return flushCount; }

private:
    int SetUpDecoding();
    int ChooseDecompressor();
    int PerformSeek(int64_t time, int mode);
    int PerformReadSample(CVideoSample*& picture);
    int CoreReadSample(CVideoSample*& picture);
    int ReadAndDecompressSample(CVideoSample*& picture, bool& more);
    int FeedSample(CVideoSample* sample, CVideoSample*& picture);
    // One picture the decoder has finished, without feeding it.
    int TakeDecodedPicture(CVideoSample*& picture);
    int DecompressSample(CVideoSample* sample, CVideoSample*& picture, bool& more, int flags);
    void FlushDecompressor();
    int ReverseReadSample(CVideoSample*& picture);
    int ReverseProcessOneFrame();
    int ReverseSeekToIFrameBeforeTime(int64_t time);
    bool SamplesExistAfterSampleButBeforeTime(const CVideoSample* picture, int64_t time);
    void AssignColorSpace(CVideoSample* picture);
    void ClearReverseCache();

    CGraphicsContext* graphicsContext = nullptr;
    CVideoDecompressor* decompressor = nullptr;
    CVideoFormatConverter* converter = nullptr;
    uint32_t requestedFormat = 0;
    CVideoSample* lastPicture = nullptr;
    // A sample a full decoder could not take yet; fed before the next one.
    CVideoSample* heldSample = nullptr;
    std::deque<CVideoSample*> reverseCache;
    int64_t reverseTarget = 0;
    int32_t reverseSampleNumber = 0;
    int64_t reversePositionedFor = 0;
    bool reversePositioned = false;
    bool reverseStarted = false;
    // Colour spaces are named by their profile's description.
    std::string trackColorSpace;
    uint32_t decodeColorSpaceCode = 0;
    std::string decodeColorSpace;
    int flushCount = 0;
};

} // namespace Orvelle::Kiv
