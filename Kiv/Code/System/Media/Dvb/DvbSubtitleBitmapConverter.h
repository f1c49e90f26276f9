#pragma once

#include "Media/Subtitle/SubtitleConverter.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CDvbSubtitleGraphicsCanvas;
class CMediaSampleQueue;

// The "DVB" converter: keeps the service's page across the stream, applies
// each display set to it and hands out a frozen copy of the page, drawn on
// demand, for the span of the sample that carried the set.
class CDvbSubtitleBitmapConverter : public CSubtitleConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("dvbm");
    static constexpr int QueueCapacity = 1024;

    CDvbSubtitleBitmapConverter();
    ~CDvbSubtitleBitmapConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    // RESULT_NULL_POINTER when the input properties name no DVB service.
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
