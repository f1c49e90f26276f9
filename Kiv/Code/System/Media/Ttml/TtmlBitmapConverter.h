#pragma once

#include "Media/Subtitle/SubtitleConverter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSampleQueue;
class CTtmlDocument;
class CTtmlParameters;

// The "TTML" converter: every TTML sample is a whole document, and each of
// its presentation intervals becomes one bitmap subtitle sample drawn on
// demand at the output size; samples without data pass as empty samples.
class CTtmlBitmapConverter : public CSubtitleConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ttbm");
    static constexpr int QueueCapacity = 1024;

    CTtmlBitmapConverter();
    ~CTtmlBitmapConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int Begin() override;
    int End() override;
    int Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) override;

private:
    int ProcessInput(CSubtitleSample* input);

    int width = 640;
    int height = 480;
    int64_t position = 0;
    CMediaSampleQueue* queue;
    CTtmlDocument* document = nullptr;
    CTtmlParameters* parameters = nullptr;
};

} // namespace Orvelle::Kiv
