#pragma once

#include "Media/Asset/CAssetVideoReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAssetVideoProcessor;
class CVideoFormatConverter;

// A video reader chained with a picture processor and, when the processor
// cannot give the requested pixel format, a format converter.
class CAssetVideoComposition : public CAssetVideoReader {
public:
    CAssetVideoComposition();
    ~CAssetVideoComposition() override;

    int SetSource(CAssetVideoReader* reader);
    int SetProcessor(CAssetVideoProcessor* processor);
    bool HasConverter() const { return converter != nullptr; }

    CValueList<unsigned int>* GetFormats() override;
    int SetGraphicsContext(CGraphicsContext* context) override;
    int SetMetadataEnabled(bool enabled) override;
    int SetFormat(uint32_t code) override;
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
    int ReadSample(CVideoSample*& picture) override;

private:
    uint32_t NegotiateProcessorInputFormat();
    int CheckAndBuildConverter();

    CGraphicsContext* graphicsContext = nullptr;
    CAssetVideoReader* source = nullptr;
    CAssetVideoProcessor* processor = nullptr;
    CVideoFormatConverter* converter = nullptr;
    uint32_t requestedFormat = 0;
};

} // namespace Orvelle::Kiv
