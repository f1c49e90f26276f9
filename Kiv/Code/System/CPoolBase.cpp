#include "CPoolBase.h"

#include "CPoolObject.h"

namespace Orvelle::Kiv {

void CPoolBase::Pool(CPoolObject* object) {
    if (object == nullptr) return;
    AddRef();
    CPoolBase* previous = object->pool;
    object->pool = this;
    object->SetFinaliser(&CPoolObject::Reclaim);
    if (previous != nullptr) previous->Release();
}

} // namespace Orvelle::Kiv
