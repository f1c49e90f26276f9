#pragma once

#include "Media/Subtitle/SubtitleConverter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSampleQueue;
class CVttDocument;

// The "VTT" converter: each WebVTT sample is read as a small document and
// every presentation interval of it becomes one bitmap subtitle sample drawn
// on demand; samples without data become empty samples of the same span.
class CVttBitmapConverter : public CSubtitleConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("vtbm");
    static constexpr int QueueCapacity = 1024;

    CVttBitmapConverter();
    ~CVttBitmapConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int Begin() override;
    int End() override;
    int Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) override;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    int ProcessInput(CSubtitleSample* input);

    CMediaSampleQueue* queue;
    CVttDocument* document = nullptr;
    int width = 640;
    int height = 480;
    int64_t position = 0;
};

} // namespace Orvelle::Kiv
