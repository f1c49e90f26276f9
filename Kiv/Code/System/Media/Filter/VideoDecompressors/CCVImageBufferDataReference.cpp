#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"

#include "Console.h"
#include "FourString.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "corevideo/pxPixelBuffer.h"

namespace Orvelle::Kiv {

namespace {

void ReleaseSample(void* context, void*) {
    static_cast<CVideoSample*>(context)->Release();
}

} // namespace

CCVImageBufferDataReference::CCVImageBufferDataReference(pxBuffer* buffer)
    : CPixelDataReference(TypeId), buffer(pxBufferRetain(buffer)) {}

CCVImageBufferDataReference::CCVImageBufferDataReference(CVideoSample* sample,
                                                         const CVideoProperties* properties,
                                                         uint32_t pixelFormat)
    : CPixelDataReference(TypeId) {
    CreateCVImageBufferRef(buffer, sample, properties, pixelFormat);
}

CCVImageBufferDataReference::~CCVImageBufferDataReference() {
    pxBufferRelease(buffer);
}

bool CCVImageBufferDataReference::IsType(uint32_t type) {
    return type == TypeId || CPixelDataReference::IsType(type);
}

int CCVImageBufferDataReference::CreateCVImageBufferRef(pxBuffer*& out, CVideoSample* sample,
                                                        const CVideoProperties* properties,
                                                        uint32_t pixelFormat) {
    out = nullptr;
    if (sample == nullptr || properties == nullptr) return RESULT_NULL_POINTER;
    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return RESULT_ERROR;
    RObject<CMediaSampleDataReference> hold(reference);
    auto* pixels = dynamic_cast<CPixelDataReference*>(reference);
    const int stride = pixels != nullptr ? pixels->GetStride() : 0;
    if (stride <= 0) {
        Console::SystemLog(1, "CreateCVImageBufferRef : No BPR for format: %s\n",
                           FourString(properties->GetFormat()).c_str());
        return RESULT_ERROR;
    }
    const int width = properties->GetWidth(), height = properties->GetHeight();
    unsigned char* bytes = nullptr;
    {
        RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
        bytes = locked->GetData();
        const int64_t needed = int64_t(stride) * height;
        if (bytes == nullptr) return RESULT_ERROR;
        if (locked->GetLength() < needed) {
            Console::SystemLog(
                1,
                "CreateCVImageBufferRef: pixel buffer (%p-%p) has length (%ld) that is smaller than "
                "product of stride and height (%ld x %ld = %zu)\n",
                static_cast<void*>(bytes), static_cast<void*>(bytes + locked->GetLength()),
                long(locked->GetLength()), long(stride), long(height), size_t(needed));
            return RESULT_ERROR;
        }
    }
    sample->AddRef();
    pxBufferRef made = nullptr;
    // The release call-back drops the sample's reference, also when creation fails.
    const int result =
        pxBufferCreateWithBytes(width, height, pixelFormat, bytes, stride, ReleaseSample, sample, &made);
    if (result != 0 || made == nullptr) return RESULT_ERROR;
    out = made;
    return RESULT_OK;
}

int CCVImageBufferDataReference::Lock() {
    const int result = CPixelDataReference::Lock();
    if (result < 0) return result;
    if (buffer == nullptr || pxBufferLockBaseAddress(buffer, pxLockReadOnly) != 0) {
        CPixelDataReference::Unlock();
        return RESULT_ERROR;
    }
    data = static_cast<unsigned char*>(pxBufferGetBaseAddress(buffer));
    const size_t size = pxBufferGetDataSize(buffer);
    length = size > 0x7FFFFFFF ? 0x7FFFFFFF : int(size);
    stride = pxBufferGetBytesPerRow(buffer);
    return result;
}

void CCVImageBufferDataReference::Unlock() {
    if (buffer != nullptr && pxBufferIsLocked(buffer)) pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    data = nullptr;
    CPixelDataReference::Unlock();
}

pxBuffer* CCVImageBufferDataReference::GetBuffer() const {
    return pxBufferRetain(buffer);
}

void CCVImageBufferDataReference::SetBuffer(pxBuffer* replacement) {
    if (replacement == buffer) return;
    pxBufferRef previous = buffer;
    buffer = pxBufferRetain(replacement);
    pxBufferRelease(previous);
}

} // namespace Orvelle::Kiv
