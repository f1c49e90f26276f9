#include "Media/CGraphicsContext_CoreVideo.h"

#include "Media/CCoreVideoSurface.h"
#include "Media/CVideoProperties.h"
#include "ObjectReferences.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

namespace Orvelle::Kiv {

namespace {

uint32_t PixelFormatFor(unsigned format) {
    if (format == FourCharCode("BGRA")) return pxFormatBGRA;
    if (format == FourCharCode("RGBA")) return pxFormatRGBA;
    if (format == FourCharCode("UYVY")) return pxFormat2vuy;
    return 0;
}

} // namespace

CGraphicsContext_CoreVideo::CGraphicsContext_CoreVideo() : CGraphicsContext(FourCharCode("cvc ")) {}

int CGraphicsContext_CoreVideo::CreateSurface(const CVideoProperties* properties,
                                              CGraphicsSurface*& surface) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t pixelFormat = PixelFormatFor(properties->GetFormat());
    if (pixelFormat == 0) return RESULT_NOT_SUPPORTED;
    const int width = properties->GetWidth();
    const int height = properties->GetHeight();

    CGraphicsSurface* pooled = nullptr;
    if (GetPooledSurface(properties, pooled) >= 0) {
        auto* video = dynamic_cast<CCoreVideoSurface*>(pooled);
        if (video != nullptr && video->GetPixelFormat() == pixelFormat && video->GetWidth() == width &&
            video->GetHeight() == height) {
            surface = pooled;
            return RESULT_OK;
        }
        // A surface made for other frames would be too small or wrongly
        // laid out for these: it leaves the pool for good.
        pooled->Discard();
        pooled->Release();
    }

    pxBufferRef buffer = nullptr;
    if (pxBufferCreate(width, height, pixelFormat, &buffer) != pxOK) return RESULT_ERROR;
    auto* made = new CCoreVideoSurface(buffer);
    pxBufferRelease(buffer);
    PoolSurface(made);
    surface = made;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
