#include "CPoolObject.h"

#include "CPoolBase.h"
#include "RObject.h"

namespace Orvelle::Kiv {

// Without a pool there is nothing to take the object back: its last release
// deletes it at once, without making a monitor to run a finaliser in. Binding
// it to a pool installs the finaliser.
CPoolObject::CPoolObject(uint32_t type) : CObject(type, nullptr) {}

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
