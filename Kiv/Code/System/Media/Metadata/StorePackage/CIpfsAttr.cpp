#include "Media/Metadata/StorePackage/CIpfsAttr.h"

#include "CString.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CIpfsAttr::CIpfsAttr(CString* name, CString* value)
    : CObject(FourCharCode("ipfa")), name(AddReference(name)), value(AddReference(value)) {}

CIpfsAttr::~CIpfsAttr() {
    ReleaseReference(name);
    ReleaseReference(value);
}

CString* CIpfsAttr::GetName() {
    return AddReference(name);
}

CString* CIpfsAttr::GetValue() {
    return AddReference(value);
}

void CIpfsAttr::SetName(CString* newName) {
    AddReference(newName);
    ReleaseReference(name);
    name = newName;
}

void CIpfsAttr::SetValue(CString* newValue) {
    AddReference(newValue);
    ReleaseReference(value);
    value = newValue;
}

} // namespace Orvelle::Kiv
