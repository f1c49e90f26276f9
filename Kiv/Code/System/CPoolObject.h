#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CPoolBase;

// An object that returns to its pool instead of being deleted when its last
// reference is released.
class CPoolObject : public CObject {
public:
    explicit CPoolObject(uint32_t type = 0);
    ~CPoolObject() override;

    // Called when the object goes back to its pool.
    virtual void ReclaimCleanUp() {}

    // The pool the object is bound to while in use; null while it rests.
    CPoolBase* GetPool() const { return pool; }

    // The finaliser: puts the object back on its pool's free list.
    static void Reclaim(CObject* object);

private:
    friend class CPoolBase;

    CPoolBase* pool = nullptr;
};

} // namespace Orvelle::Kiv
