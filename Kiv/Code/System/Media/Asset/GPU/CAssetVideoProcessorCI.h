#pragma once

#include "Media/Asset/CAssetVideoProcessor.h"

#include <memory>

class ciContext;
class oglContext;
class oglPbuffer;
class oglPixelFormat;

namespace Orvelle::Kiv {

// The picture processor on the graphics processor: double-rate
// deinterlacing, crop, rotation and flips, resize into the target with the
// fill colour around the picture, the subtitle overlay, the clean aperture
// and the preview size are one image graph drawn by our filter engine into
// an off-screen drawable of the final size. Format conversion and
// single-rate deinterlacing are the CPU processor's, done before the
// picture is uploaded.
//
// Orientation: the picture is flipped first, then turned counter-clockwise
// by the rotation (180 and 270 are true turns). The subtitle is laid over
// the target frame, before the clean aperture and preview cut and scale it.
class CAssetVideoProcessorCI : public CAssetVideoProcessorIPP {
public:
    static CAssetVideoProcessorCI* Create();
    ~CAssetVideoProcessorCI() override;

    // RESULT_ERROR when no GL context or drawable can be made;
    // RESULT_ARGUMENT_OUT_OF_RANGE when the clean aperture leaves nothing.
    int Begin() override;
    int End() override;
    int ProcessSample(CVideoSample* picture, int field) override;
    // The size of the pictures made: the preview size when both its values
    // are set, else the target less the clean aperture. The output
    // properties keep the target size.
    int GetFinalOutputDimensions(int& width, int& height) const;

private:
    CAssetVideoProcessorCI() = default;
    void ReleaseGraphics();

    int finalWidth = 0;
    int finalHeight = 0;

    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    oglPbuffer* pbuffer = nullptr;
    std::unique_ptr<ciContext> images;
};

} // namespace Orvelle::Kiv
