#include "Media/Asset/Images/VideoAssetSampleImages.h"

#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"
#include "graphics/grContext.h"
#include "graphics/grImage.h"
#include "ipp/pkAudio.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// The buffer is released and unlocked on every way out.
class LockedBuffer {
public:
    LockedBuffer(int width, int height) {
        if (pxBufferCreate(width, height, pxFormat32ARGB, &buffer) != pxOK) buffer = nullptr;
        if (buffer != nullptr && pxBufferLockBaseAddress(buffer, 0) == pxOK) locked = true;
    }
    ~LockedBuffer() {
        if (locked) pxBufferUnlockBaseAddress(buffer, 0);
        pxBufferRelease(buffer);
    }
    bool IsLocked() const { return locked; }
    pxBuffer* Get() const { return buffer; }

    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;

private:
    pxBuffer* buffer = nullptr;
    bool locked = false;
};

// Draws the picture at its pixel size over transparent black into the
// buffer's memory, then turns the graphics layer's native-endian 0xAARRGGBB
// words into A, R, G, B bytes.
bool Draw(grImage* image, pxBuffer* buffer) {
    auto* base = static_cast<uint8_t*>(pxBufferGetBaseAddress(buffer));
    const int rowBytes = pxBufferGetBytesPerRow(buffer);
    const int width = pxBufferGetWidth(buffer);
    const int height = pxBufferGetHeight(buffer);
    if (base == nullptr) return false;
    grContext* context = grContextCreateBitmap(base, width, height, rowBytes);
    if (context == nullptr) return false;
    std::memset(base, 0, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    const grRect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
    grContextDrawImage(context, whole, image);
    grContextRelease(context);
    for (int y = 0; y < height; y++) {
        uint8_t* row = base + static_cast<size_t>(rowBytes) * static_cast<size_t>(y);
        pkSwapBytes(row, row, width, 4);
    }
    return true;
}

} // namespace

int CreateVideoAssetSampleFromCGImageRef(grImage* image, RObject<CVideoAssetSample>& sample) {
    if (image == nullptr) return RESULT_ARGUMENT_NULL;
    const int width = grImageGetWidth(image);
    const int height = grImageGetHeight(image);
    LockedBuffer buffer(width, height);
    if (!buffer.IsLocked()) return RESULT_ERROR;
    if (!Draw(image, buffer.Get())) return RESULT_ERROR;

    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(pxFormat32ARGB);
    properties->SetTimeScale(1);
    // A picture larger than a video frame may be cannot be described.
    if (properties->SetWidth(width) < 0 || properties->SetHeight(height) < 0) return RESULT_ERROR;
    RObject<CVideoSample> frame(new CVideoSample(0, 1, 0));
    frame->SetTime(0);
    RObject<CCVImageBufferDataReference> pixels(new CCVImageBufferDataReference(buffer.Get()));
    int result = frame->SetDataReference(pixels.ObjectPointer());
    if (result < 0) return result;
    RObject<CVideoAssetSample> made(new CVideoAssetSample());
    result = made->SetVideoSample(properties.ObjectPointer(), frame.ObjectPointer(), 0, 1, false);
    if (result < 0) return result;
    made->AssignColorSpace(DeviceRgbColorSpace);
    sample = made;
    return 0;
}

} // namespace Orvelle::Kiv
