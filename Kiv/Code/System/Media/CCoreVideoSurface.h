#pragma once

#include "Media/CGraphicsSurface.h"

#include <cstdint>

struct pxBuffer;

namespace Orvelle::Kiv {

// A surface over a platform pixel buffer ('cvs ').
class CCoreVideoSurface : public CGraphicsSurface {
public:
    // Takes a retain of its own on the buffer (null allowed).
    explicit CCoreVideoSurface(pxBuffer* buffer);
    ~CCoreVideoSurface() override;

    // RESULT_NULL_POINTER without a buffer; RESULT_ERROR when the buffer
    // cannot be locked. Locks nest.
    int Lock() override;
    void Unlock() override;

    // The buffer, retained for the caller (pxBufferRelease), or null.
    pxBuffer* GetPixelBuffer() const;
    // What the buffer holds: its pixel format code and size (0 without one).
    uint32_t GetPixelFormat() const;
    int GetWidth() const;
    int GetHeight() const;

private:
    pxBuffer* buffer;
};

} // namespace Orvelle::Kiv
