#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CPoolObject;

// A pool that pooled objects go back to when their last reference is released.
class CPoolBase : public CObject {
public:
    explicit CPoolBase(uint32_t type = 0) : CObject(type, nullptr) {}

    // Takes the object back; the pool adds its own reference.
    virtual int Put(CPoolObject* object) = 0;

    // Binds the object to this pool: it holds a reference to the pool while in use.
    void Pool(CPoolObject* object);
};

} // namespace Orvelle::Kiv
