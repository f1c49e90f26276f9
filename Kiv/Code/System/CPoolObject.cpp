#include "CPoolObject.h"

#include "CPoolBase.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CPoolObject::CPoolObject(uint32_t type) : CObject(type, &CPoolObject::Reclaim) {}

CPoolObject::~CPoolObject() {
    if (pool != nullptr) pool->Release();
    pool = nullptr;
}

void CPoolObject::Reclaim(CObject* object) {
    // Runs inside the object's monitor with its count raised to 1.
    auto* pooled = static_cast<CPoolObject*>(object);
    if (pooled->pool == nullptr) return; // its pool is gone: Release deletes it
    pooled->ReclaimCleanUp();
    // A resting object holds no reference to its pool.
    RObject<CPoolBase> pool;
    pool.SafeAcquire(pooled->pool);
    pooled->pool->Release();
    pooled->pool = nullptr;
    pool->Put(pooled);
}

} // namespace Orvelle::Kiv
