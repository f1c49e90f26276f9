#pragma once

#include "Media/Subtitle/CaptionGraphicsRenderer.h"
#include "Media/Subtitle/SubtitleConverter.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CCaptionDecoder;
class CMediaSampleQueue;
class CVideoSample;

// The "CC" converter: caption samples (line-21 pairs or cc_data blocks, one
// frame at a time) run through a caption decoder, and each change of the
// shown caption becomes one bitmap subtitle sample whose picture is drawn
// on demand; periods without captions give samples without data.
class CCaptionBitmapConverter : public CSubtitleConverter, public ICaptionGraphicsDelegate {
public:
    static constexpr uint32_t ComponentID = FourCharCode("ccbm");
    static constexpr int QueueCapacity = 1024;

    CCaptionBitmapConverter();
    ~CCaptionBitmapConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int Begin() override;
    int End() override;

    int Convert(CSubtitleSample* input, CSubtitleSample*& output, bool& more) override;

    using CSubtitleConverter::SetInputProperties;
    // Caption data carried by video samples: 'c708' at the video's time scale
    // and frame duration.
    int SetInputProperties(const CVideoProperties* properties);
    // The caption elements of the video sample's metadata as one cc_data
    // block; RESULT_NULL_POINTER without metadata.
    int Convert(CVideoSample* input, CSubtitleSample*& output, bool& more);

    void OnCaptionRendered(CCaptionGraphicsCanvas* canvas) override;

    // The renderer's decode channel (for tests and the exported handle).
    CCaptionGraphicsRenderer* GetRenderer() const { return renderer; }

private:
    int ProcessInput(CSubtitleSample* sample);
    int DecodeFrame(unsigned format, int field, int64_t frame);
    void ClosePending(bool keepData);
    int Enqueue(CSubtitleSample* sample);

    CCaptionDecoder* decoder = nullptr;
    CCaptionGraphicsRenderer* renderer = nullptr;
    int64_t currentTime = 0;
    std::vector<uint8_t> pendingBytes;
    size_t pendingPosition = 0;
    bool hasPendingInput = false;
    CSubtitleSample* pendingOutput = nullptr;
    CMediaSampleQueue* queue = nullptr;
    int queueError = 0;
    int width = 640;
    int height = 480;
};

} // namespace Orvelle::Kiv
