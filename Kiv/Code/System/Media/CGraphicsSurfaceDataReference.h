#pragma once

#include "Media/CPixelDataReference.h"

namespace Orvelle::Kiv {

class CGraphicsSurface;

// A graphics surface as a sample's payload ('gsdr'). Locking the reference
// locks the surface, so the pixel address is valid while it is locked.
class CGraphicsSurfaceDataReference : public CPixelDataReference {
public:
    explicit CGraphicsSurfaceDataReference(CGraphicsSurface* surface);
    ~CGraphicsSurfaceDataReference() override;

    bool IsType(uint32_t type) override;

    // Locks the reference, then the surface, and returns the surface's
    // result (RESULT_NULL_POINTER without one); the reference stays locked
    // either way until the matching Unlock.
    int Lock() override;
    void Unlock() override;
    int GetLength() const override;
    unsigned char* GetData() const override;
    int GetStride() const override;

    // With a reference for the caller.
    CGraphicsSurface* GetSurface() const;

private:
    CGraphicsSurface* surface;
};

} // namespace Orvelle::Kiv
