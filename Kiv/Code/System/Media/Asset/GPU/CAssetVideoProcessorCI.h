#pragma once

#include "Media/Asset/CAssetVideoProcessor.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class ciContext;
class ciImage;
using ciImageRef = std::shared_ptr<const ciImage>;
class oglContext;
class oglPbuffer;
class oglPixelFormat;
struct pxPool;

namespace Orvelle::Kiv {

// The picture processor on the graphics processor: colour matching,
// deinterlacing, crop, rotation and flips, resize into the target with the
// fill colour around the picture, the subtitle overlay, the clean aperture
// and the preview size are one image graph drawn by our filter engine into
// an off-screen drawable of the final size. Format conversion is the CPU
// processor's, done before the picture is uploaded.
//
// Pictures leave in pooled buffers over surfaces, tagged with the
// processor's colour space: as a surface payload when the input properties
// carry a CoreVideo graphics context, else as an image-buffer payload.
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
    // Processing mode 1 is always work.
    bool HasProcessing() override;

    // Processing mode 1 keeps each picture as an image of our filter engine
    // instead of drawing it, and queues a picture without pixels with the
    // source's metadata. This takes the oldest of both; the image and its
    // textures stay valid until the next one is taken or the processor
    // ends. Drawing it needs a context that shares our objects (see
    // SetSharedContext). RESULT_BAD_ORDER_ERROR in another mode or with no
    // image waiting.
    int GetTargetSampleCI(CVideoSample*& picture, ciImageRef& image);
    // The caller's context, kept alive by the caller, whose objects our own
    // context shares from the next Begin on; RESULT_BAD_ORDER_ERROR while begun.
    int SetSharedContext(oglContext* shared);
    // The colour space of the pictures made, by profile name (null: generic
    // RGB, the default). A picture whose buffer names another space we know
    // is matched into it; RESULT_BAD_ORDER_ERROR while begun.
    int SetColorSpace(const char* name);
    const std::string& GetColorSpace() const { return colorSpace; }

private:
    struct KeptImage {
        ciImageRef image;
        std::vector<unsigned> textures;
    };

    CAssetVideoProcessorCI() = default;
    void ReleaseGraphics();
    // Deletes textures on our context, leaving the caller's current one current.
    void DeleteTextures(std::vector<unsigned>& textures);

    int finalWidth = 0;
    int finalHeight = 0;

    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    oglPbuffer* pbuffer = nullptr;
    std::unique_ptr<ciContext> images;
    oglContext* shared = nullptr;
    pxPool* pool = nullptr;
    std::string colorSpace;
    std::deque<KeptImage> kept;
    std::vector<unsigned> handedOut;
};

} // namespace Orvelle::Kiv
