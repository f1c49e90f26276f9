#pragma once

#include "Media/CPixelDataReference.h"
#include "ObjectReferences.h"

#include <cstdint>

struct pxBuffer;

namespace Orvelle::Kiv {

class CVideoProperties;
class CVideoSample;

// Pixels in a platform image buffer ('cvib'): decoded pictures that stay in
// the buffers their decoder made, or a sample's bytes shown as such a buffer.
class CCVImageBufferDataReference : public CPixelDataReference {
public:
    static constexpr uint32_t TypeId = FourCharCode("cvib");

    // Retains the buffer (null allowed).
    explicit CCVImageBufferDataReference(pxBuffer* buffer);
    // Shows the sample's pixel bytes as a buffer of that pixel format.
    CCVImageBufferDataReference(CVideoSample* sample, const CVideoProperties* properties,
                                uint32_t pixelFormat);
    ~CCVImageBufferDataReference() override;

    bool IsType(uint32_t type) override;

    // A buffer over the sample's pixel bytes without copying them, the sample
    // kept alive (one reference) until the buffer goes. RESULT_NULL_POINTER
    // without sample or properties; RESULT_ERROR without data or when no
    // buffer is made.
    static int CreateCVImageBufferRef(pxBuffer*& out, CVideoSample* sample,
                                      const CVideoProperties* properties, uint32_t pixelFormat);

    // Enters the monitor and locks the buffer's pixels read-only; RESULT_ERROR
    // when the buffer refuses (the monitor is left again).
    int Lock() override;
    void Unlock() override;
    int GetLength() const override { return length; }
    unsigned char* GetData() const override { return data; }
    int GetStride() const override { return stride; }

    // Retained for the caller (pxBufferRelease), or null.
    pxBuffer* GetBuffer() const;
    void SetBuffer(pxBuffer* buffer);

private:
    pxBuffer* buffer = nullptr;
    int stride = 0;
    int length = 0;
    unsigned char* data = nullptr;
};

} // namespace Orvelle::Kiv
