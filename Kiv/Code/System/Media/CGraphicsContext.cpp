#include "Media/CGraphicsContext.h"

#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

class CIdleStandIn : public CGraphicsSurface {
public:
    CIdleStandIn() : CGraphicsSurface(0) { Discard(); }
    int Lock() override { return RESULT_NULL_POINTER; }
    void Unlock() override {}
};

} // namespace

CGraphicsSurface* CGraphicsSurfacePool::New() {
    return new CIdleStandIn();
}

bool CGraphicsSurfacePool::IsStandIn(CGraphicsSurface* surface) {
    return dynamic_cast<CIdleStandIn*>(surface) != nullptr;
}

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
    // Our own pool never waits, so it is asked without holding its monitor:
    // CPool::Get enters the surface's monitor, and a releasing thread takes
    // the two the other way round.
    if (auto* own = dynamic_cast<CGraphicsSurfacePool*>(pool)) {
        CGraphicsSurface* taken = own->Get();
        if (taken == nullptr || CGraphicsSurfacePool::IsStandIn(taken)) {
            ReleaseReference(taken);
            return RESULT_ERROR;
        }
        surface = taken;
        return RESULT_OK;
    }
    // Another pool may wait in Get: only a resting surface is taken, without
    // holding the pool's monitor while the surface's is entered.
    surface = pool->TakeResting();
    return surface != nullptr ? RESULT_OK : RESULT_ERROR;
}

void CGraphicsContext::PoolSurface(CGraphicsSurface* surface) {
    if (pool != nullptr && surface != nullptr) pool->Pool(surface);
}

} // namespace Orvelle::Kiv
