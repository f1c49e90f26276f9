#pragma once

#include "Media/Subtitle/SubtitleConverter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CDvbSubtitleGraphicsCanvas;
class CMediaSampleQueue;

// The "DVB" converter: every display set is applied to one page kept for the
// whole stream, and each input sample becomes a bitmap subtitle sample of its
// span drawn from a frozen copy of the page; samples without data become
// empty samples of the same span.
class CDvbSubtitleBitmapConverter : public CSubtitleConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("dvbm");
    static constexpr int QueueCapacity = 1024;

    CDvbSubtitleBitmapConverter();
    ~CDvbSubtitleBitmapConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    // RESULT_NULL_POINTER when the input properties name no service pages.
    int Begin() override;
    int End() override;
    int Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) override;

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

private:
    int ProcessInput(CSubtitleSample* input);

    CMediaSampleQueue* queue;
    CDvbSubtitleGraphicsCanvas* page = nullptr;
    int width = 640;
    int height = 480;
};

} // namespace Orvelle::Kiv
