#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CGraphicsContext;
class CTimeCode;
class CVideoAssetMediaReader;
class CVideoAssetSample;
class CVideoDecompressor;
class CVideoIndexer;
class CVideoProperties;
class CVideoSample;

// One video media of an indexed file as decoded frames on a time line that
// starts at its first frame, forwards or backwards; the frame last handed out
// answers repeated requests for it without decoding.
class CVideoAssetReader : public CAssetReader {
public:
    static constexpr uint32_t TypeId = FourCharCode("Vard");

    CVideoAssetReader(CAssetCodecs* inventory, CIndexer* indexer, int videoIndex);
    ~CVideoAssetReader() override;

    int SetGraphicsContext(CGraphicsContext* context);
    int Begin() override;
    int End() override;
    int SetOutputFormat(uint32_t format);
    int GetFirstSampleTime(int timeoutMs);
    bool IsReady(int timeoutMs);
    // Relative to the first frame.
    int64_t GetTime() override;
    int Seek(int64_t time, int mode, int timeoutMs) override;
    int GetNextVideoAssetSample(CVideoAssetSample*& sample, int timeoutMs);
    // The stored sample at the time, neither loaded nor decoded.
    int GetVideoSampleByTime(int64_t time, CVideoAssetSample*& sample);
    int GetSampleCount();
    int GetFirstSampleTimeCode(CTimeCode& timeCode);
    double GetIndexedBitrate();
    int64_t GetIndexedDuration();
    // With a reference added.
    CVideoProperties* GetProperties();
    int GetMetadataEnabled(bool& enabled);
    int SetMetadataEnabled(bool enabled);
    int SetPlayHeadDirection(int direction);
    int GetPlayHeadDirection(int& direction);

    static bool VideoAssetSampleContainsTime(const CVideoAssetSample* sample, int64_t time);
    static bool MediaSampleContainsTime(const CVideoSample* sample, int64_t time);

private:
    int buildDecoder();
    int newMediaReader();
    int makeAssetSample(CVideoSample* sample, CVideoAssetSample*& out, bool passThrough);
    void dropLastDelivered();

    int32_t videoIndex;
    CVideoIndexer* videoIndexer = nullptr;
    CVideoDecompressor* decompressor = nullptr;
    CVideoAssetMediaReader* mediaReader = nullptr;
    int32_t playHeadDirection = 0;
    bool metadataEnabled = false;
    CGraphicsContext* graphicsContext = nullptr;
    int64_t firstSampleTime = -1;
    CVideoAssetSample* lastDelivered = nullptr;
    uint32_t outputFormat = FourCharCode("UYVY");
    // From the stored colour-space code at each decoder build; null for none.
    const char* colorSpace = nullptr;
    uint32_t decodeColorSpaceCode = 0;
    const char* decodeColorSpace = nullptr;
};

} // namespace Orvelle::Kiv
