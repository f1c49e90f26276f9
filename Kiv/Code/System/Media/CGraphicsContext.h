#pragma once

#include "CPool.h"
#include "Media/CGraphicsSurface.h"

namespace Orvelle::Kiv {

class CVideoProperties;

// The pool of a graphics context: the context makes the surfaces and
// registers them, so the pool never makes a real one itself. When no surface
// rests in it, Get hands out an empty stand-in at once instead of waiting
// (the context reads that as "none idle"). A surface marked discarded, the
// stand-in included, is not taken back.
class CGraphicsSurfacePool : public CPool<CGraphicsSurface> {
public:
    CGraphicsSurface* New() override;
    int Put(CPoolObject* object) override;
    static bool IsStandIn(CGraphicsSurface* surface);
};

// Makes graphics surfaces (pooled frame buffers) for video properties.
class CGraphicsContext : public CObject {
public:
    explicit CGraphicsContext(uint32_t typeId);
    ~CGraphicsContext() override;

    // A surface for the properties (one reference, the caller's).
    virtual int CreateSurface(const CVideoProperties* properties, CGraphicsSurface*& surface) = 0;

    // Holds a reference to the pool (null allowed); returns the pool.
    CPool<CGraphicsSurface>* SetSurfacePool(CPool<CGraphicsSurface>* pool);
    // With a reference for the caller, or null.
    CPool<CGraphicsSurface>* GetSurfacePool() const;

    // Takes the most recently returned idle surface (the properties are not
    // examined): 0 with the surface, else RESULT_ERROR and surface untouched.
    int GetPooledSurface(const CVideoProperties* properties, CGraphicsSurface*& surface);
    // Registers the surface with the pool, so its last release returns it there.
    void PoolSurface(CGraphicsSurface* surface);

private:
    CPool<CGraphicsSurface>* pool = nullptr;
};

} // namespace Orvelle::Kiv
