#include "Media/Dfxp/CDfxpElementAttribute.h"

#include "CString.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CDfxpElementAttribute::CDfxpElementAttribute(CString* name, CString* value)
    : CObject(FourCharCode("dfxa")), name(AddReference(name)), value(AddReference(value)) {}

CDfxpElementAttribute::~CDfxpElementAttribute() {
    ReleaseReference(name);
    ReleaseReference(value);
}

CString* CDfxpElementAttribute::GetName() const {
    return AddReference(name);
}

CString* CDfxpElementAttribute::GetValue() const {
    return AddReference(value);
}

} // namespace Orvelle::Kiv
