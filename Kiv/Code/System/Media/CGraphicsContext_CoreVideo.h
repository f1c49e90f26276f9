#pragma once

#include "Media/CGraphicsContext.h"

namespace Orvelle::Kiv {

// Makes surfaces over platform pixel buffers ('cvc ').
class CGraphicsContext_CoreVideo : public CGraphicsContext {
public:
    CGraphicsContext_CoreVideo();

    // RESULT_ARGUMENT_NULL for null properties; RESULT_NOT_SUPPORTED for a
    // format other than 'BGRA', 'RGBA' and 'UYVY'; an idle pooled surface
    // of the same pixel format and size when there is one; else a new
    // surface of the properties' width and height (RESULT_ERROR when it
    // cannot be made), registered with the pool.
    int CreateSurface(const CVideoProperties* properties, CGraphicsSurface*& surface) override;
};

} // namespace Orvelle::Kiv
