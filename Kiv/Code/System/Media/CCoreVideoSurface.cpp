#include "Media/CCoreVideoSurface.h"

#include "ObjectReferences.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

namespace Orvelle::Kiv {

CCoreVideoSurface::CCoreVideoSurface(pxBuffer* buffer)
    : CGraphicsSurface(FourCharCode("cvs ")), buffer(pxBufferRetain(buffer)) {}

CCoreVideoSurface::~CCoreVideoSurface() {
    pxBufferRelease(buffer);
}

int CCoreVideoSurface::Lock() {
    if (buffer == nullptr) return RESULT_NULL_POINTER;
    if (pxBufferLockBaseAddress(buffer, 0) != pxOK) return RESULT_ERROR;
    const size_t size = pxBufferGetDataSize(buffer);
    SetLocked(static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer)),
              size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size), pxBufferGetBytesPerRow(buffer));
    return RESULT_OK;
}

void CCoreVideoSurface::Unlock() {
    if (buffer == nullptr || pxBufferUnlockBaseAddress(buffer, 0) != pxOK) return;
    if (!pxBufferIsLocked(buffer)) SetUnlocked();
}

pxBuffer* CCoreVideoSurface::GetPixelBuffer() const {
    return pxBufferRetain(buffer);
}

uint32_t CCoreVideoSurface::GetPixelFormat() const {
    return pxBufferGetPixelFormat(buffer);
}

int CCoreVideoSurface::GetWidth() const {
    return pxBufferGetWidth(buffer);
}

int CCoreVideoSurface::GetHeight() const {
    return pxBufferGetHeight(buffer);
}

} // namespace Orvelle::Kiv
