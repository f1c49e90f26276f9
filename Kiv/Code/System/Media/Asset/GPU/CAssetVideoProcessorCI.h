#pragma once

#include "Media/Asset/CAssetVideoProcessor.h"

#include <memory>

class ciContext;
class oglContext;
class oglPbuffer;
class oglPixelFormat;

namespace Orvelle::Kiv {

// The picture processor on the graphics processor: crop, resize into the
// target with the fill colour around the picture and the subtitle overlay
// are one image graph drawn by our filter engine into an off-screen
// drawable of the target size. Format conversion and deinterlacing are the
// CPU processor's, done before the picture is uploaded.
class CAssetVideoProcessorCI : public CAssetVideoProcessorIPP {
public:
    static CAssetVideoProcessorCI* Create();
    ~CAssetVideoProcessorCI() override;

    // RESULT_ERROR when no GL context or drawable can be made.
    int Begin() override;
    int End() override;
    int ProcessSample(CVideoSample* picture, int field) override;

private:
    CAssetVideoProcessorCI() = default;
    void ReleaseGraphics();

    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    oglPbuffer* pbuffer = nullptr;
    std::unique_ptr<ciContext> images;
};

} // namespace Orvelle::Kiv
