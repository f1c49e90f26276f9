#pragma once

#include "CObject.h"
#include "RObject.h"

namespace Orvelle::Kiv {

// Abstract cursor over a collection of T. A new enumerator stands before the
// first element; MoveNext steps and tells whether an element is current.
template <typename T> class CEnumerator : public CObject {
public:
    CEnumerator() : CObject(0) {}

    virtual void Reset() = 0;
    virtual bool MoveNext() = 0;
    // The current element with a reference for the caller, or null.
    virtual T* GetCurrent() = 0;
    // Stores the current element (with a reference, may be null) in out.
    virtual int GetCurrent(T** out) = 0;
    virtual int GetCurrent(RObject<T>& out) = 0;
};

} // namespace Orvelle::Kiv
