#include "Media/Asset/GPU/GpuPictures.h"

#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CCoreVideoSurface.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "RObject.h"
#include "Result.h"
#include "coreimage/ciVideo.h"
#include "corevideo/pxPool.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

unsigned UploadPicture(const unsigned char* pixels, int stride, int width, int height) {
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return texture;
}

std::string ColorSpaceOf(pxBuffer* buffer) {
    std::string space;
    if (buffer == nullptr ||
        pxBufferCopyAttachment(buffer, CVideoAssetSample::ColorSpaceKey, &space, nullptr) != pxOK)
        return {};
    return space;
}

std::string ColorSpaceOf(CVideoSample* picture) {
    RObject<CMediaSampleDataReference> data(picture != nullptr ? picture->GetDataReference() : nullptr);
    if (data == nullptr) return {};
    pxBuffer* buffer = nullptr;
    if (data->IsType(CCVImageBufferDataReference::TypeId)) {
        buffer = static_cast<CCVImageBufferDataReference*>(data.ObjectPointer())->GetBuffer();
    } else if (data->IsType(FourCharCode("gsdr"))) {
        RObject<CGraphicsSurface> surface(
            static_cast<CGraphicsSurfaceDataReference*>(data.ObjectPointer())->GetSurface());
        if (surface != nullptr && surface->IsType(FourCharCode("cvs ")))
            buffer = static_cast<CCoreVideoSurface*>(surface.ObjectPointer())->GetPixelBuffer();
    }
    std::string space = ColorSpaceOf(buffer);
    pxBufferRelease(buffer);
    return space;
}

ciImageRef MatchColors(const ciImageRef& image, const std::string& from, const std::string& to) {
    const ciColorSpace* source = ciColorSpaceNamed(from);
    const ciColorSpace* destination = ciColorSpaceNamed(to);
    if (image == nullptr || source == nullptr || destination == nullptr) return image;
    return ciConvertColorSpace(image, *source, *destination);
}

int ReadDrawable(pxPool* pool, int width, int height, const std::string& colorSpace, pxBuffer*& out) {
    out = nullptr;
    pxBuffer* buffer = nullptr;
    if (pool == nullptr || pxPoolCreateBuffer(pool, width, height, pxFormatBGRA, &buffer) != pxOK)
        return RESULT_BAD_ORDER_ERROR;
    if (pxBufferLockBaseAddress(buffer, 0) != pxOK) {
        pxBufferRelease(buffer);
        return RESULT_BAD_ORDER_ERROR;
    }
    auto* base = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
    const int stride = pxBufferGetBytesPerRow(buffer);
    std::vector<unsigned char> rows(static_cast<size_t>(width) * 4 * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    // The drawable's row 0 is the bottom one.
    for (int y = 0; y < height; y++)
        memcpy(base + int64_t{y} * stride, &rows[static_cast<size_t>(height - 1 - y) * width * 4],
               static_cast<size_t>(width) * 4);
    pxBufferUnlockBaseAddress(buffer, 0);
    if (!colorSpace.empty())
        pxBufferSetAttachment(buffer, CVideoAssetSample::ColorSpaceKey, colorSpace.data(), colorSpace.size(),
                              pxAttachmentShouldPropagate);
    out = buffer;
    return 0;
}

CMediaSampleDataReference* OutputReference(pxBuffer* buffer, const CVideoProperties* input) {
    RObject<CGraphicsContextExtension> extension(
        input != nullptr ? input->GetExtension<CGraphicsContextExtension>() : nullptr);
    RObject<CGraphicsContext> context(extension != nullptr ? extension->GetContext() : nullptr);
    if (context != nullptr && context->GetType() == FourCharCode("cvc ")) {
        RObject<CCoreVideoSurface> surface(new CCoreVideoSurface(buffer));
        return new CGraphicsSurfaceDataReference(surface);
    }
    return new CCVImageBufferDataReference(buffer);
}

} // namespace Orvelle::Kiv
