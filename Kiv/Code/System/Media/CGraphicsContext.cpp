#include "Media/CGraphicsContext.h"

#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CGraphicsSurfacePool::Put(CPoolObject* object) {
    auto* surface = static_cast<CGraphicsSurface*>(object);
    // Not stored: the releasing thread finds no new reference and deletes it.
    if (surface != nullptr && surface->IsDiscarded()) return RESULT_OK;
    return CPool<CGraphicsSurface>::Put(object);
}

CGraphicsContext::CGraphicsContext(uint32_t typeId) : CObject(typeId) {}

CGraphicsContext::~CGraphicsContext() {
    ReleaseReference(pool);
}

CPool<CGraphicsSurface>* CGraphicsContext::SetSurfacePool(CPool<CGraphicsSurface>* value) {
    CPool<CGraphicsSurface>* previous = pool;
    pool = AddReference(value);
    ReleaseReference(previous);
    return pool;
}

CPool<CGraphicsSurface>* CGraphicsContext::GetSurfacePool() const {
    return AddReference(pool);
}

int CGraphicsContext::GetPooledSurface(const CVideoProperties*, CGraphicsSurface*& surface) {
    if (pool == nullptr) return RESULT_ERROR;
    // Counted and taken under one hold of the monitor, so the pool never
    // waits for a surface that another thread took in between.
    CObject::CAutoLock hold(pool);
    if (pool->GetAvailable() <= 0) return RESULT_ERROR;
    surface = pool->Get();
    return surface != nullptr ? RESULT_OK : RESULT_ERROR;
}

void CGraphicsContext::PoolSurface(CGraphicsSurface* surface) {
    if (pool != nullptr && surface != nullptr) pool->Pool(surface);
}

} // namespace Orvelle::Kiv
